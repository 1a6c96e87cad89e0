/*
 * Builds the list of devices an instrument can be reached through from two sources: the sysfs tty
 * tree for bridges, and the USB backend for pipe devices that identify themselves. Refresh empties
 * the list and runs both passes, bridges first, so entry pointers and indexes obtained before it
 * no longer hold. Each pass only appends, and a device that fails a check is skipped while the
 * scan goes on. The text getters go through Get, which checks the index. The sysfs root for new
 * lists is shared by the process behind a lock, and a list keeps its own copy from construction.
 */
#include "instrument/Cp210xdevice.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/config/TIni.h"

namespace fs = std::filesystem;

namespace {

// Guards g_root. The getter returns a copy made under the lock, so a caller never holds a
// reference into text that another thread replaces.
std::mutex g_rootLock;
std::string g_root = "/sys";

// A sysfs attribute's text without its line end; empty when it cannot be read. Attributes
// are short: at most 4 KiB is read.
std::string Attribute(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::string text(4096, '\0');
  // A file shorter than the buffer leaves the stream in a failed state, which is normal here;
  // gcount still gives the bytes that arrived.
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '\0')) text.pop_back();
  return text;
}

// "ttyUSB10" after "ttyUSB9": the name's text, then its trailing number.
bool NaturalLess(const std::string& a, const std::string& b) {
  // Leading zeros go, so two numbers compare by length and then digit by digit, with no conversion
  // that could overflow: "10" is longer than "9" and sorts after it. An all-zero number becomes
  // empty.
  auto split = [](const std::string& s) {
    size_t i = s.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]))) --i;
    std::string digits = s.substr(i);
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    return std::make_pair(s.substr(0, i), digits);
  };
  auto [pa, na] = split(a);
  auto [pb, nb] = split(b);
  if (pa != pb) return pa < pb;
  if (na.size() != nb.size()) return na.size() < nb.size();
  if (na != nb) return na < nb;
  // Names such as "tty1" and "tty01" are equal up to here; the whole text decides, so the order
  // does not depend on how the folder was listed.
  return a < b;
}

// The USB interface a tty hangs under: the nearest folder at or above its device that has
// a bInterfaceNumber; empty when the tty is not on USB.
fs::path UsbInterfaceOf(const fs::path& device) {
  fs::path p = device;
  // Looks at the folder itself and at most three above it, so a tty on another bus ends the climb
  // early.
  for (int depth = 0; depth < 4 && !p.empty() && p != p.root_path(); ++depth, p = p.parent_path()) {
    std::error_code ec;
    if (fs::exists(p / "bInterfaceNumber", ec)) return p;
  }
  return {};
}

// The driver link's last component is the driver's name. Without a readable link the result is
// empty, which matches no driver.
std::string DriverOf(const fs::path& folder) {
  std::error_code ec;
  fs::path link = fs::read_symlink(folder / "driver", ec);
  return ec ? std::string() : link.filename().string();
}

}  // namespace

std::string TVirtualComDeviceList::DefaultSysfsRoot() {
  std::lock_guard<std::mutex> hold(g_rootLock);
  return g_root;
}

void TVirtualComDeviceList::SetDefaultSysfsRoot(const std::string& root) {
  std::lock_guard<std::mutex> hold(g_rootLock);
  g_root = root;
}

TUsbPipeIds TVirtualComDeviceList::ReadPipeIds(const TIni& settings) {
  const TIniSection* usb = settings.FindSection("usb");
  // A missing section or key gives 0; when both ids are 0, EnumeratePipeDevices does nothing.
  auto id = [&](const char* key) {
    const TIniKey* k = usb ? usb->FindKey(key) : nullptr;
    return k ? ParseUsbId(k->Value().c_str()) : std::uint16_t(0);
  };
  return TUsbPipeIds{id("PipeVendorId"), id("PipeProductId")};
}

TVirtualComDeviceList::TVirtualComDeviceList()
    : TVirtualComDeviceList(DefaultSysfsRoot(), DefaultUsbBackend(), DefaultUsbPipeIds()) {}

TVirtualComDeviceList::TVirtualComDeviceList(const std::string& sysfsRoot, TUsbBackend* backend, TUsbPipeIds ids)
    : SysfsRoot(sysfsRoot), Backend(backend), Ids(ids) {}

TVirtualComDeviceList::~TVirtualComDeviceList() { Clear(); }

void TVirtualComDeviceList::Clear() { devices.clear(); }

int TVirtualComDeviceList::Refresh() {
  Clear();
  EnumerateBridges();
  EnumeratePipeDevices();
  return Count();
}

int TVirtualComDeviceList::EnumerateBridges() {
  std::error_code ec;
  fs::path ttys = fs::path(SysfsRoot) / "class" / "tty";
  std::vector<std::string> names;
  for (fs::directory_iterator it(ttys, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end(), NaturalLess);

  int appended = 0;
  for (const std::string& name : names) {
    // The links under class/tty are resolved first, because UsbInterfaceOf climbs by parent folder
    // and must do so in the real device tree.
    fs::path device = fs::canonical(ttys / name / "device", ec);
    if (ec) continue;  // a virtual terminal has no device
    fs::path usbInterface = UsbInterfaceOf(device);
    if (usbInterface.empty() || DriverOf(usbInterface) != "cp210x") continue;
    // The product and serial texts belong to the USB device, one folder above its interface.
    fs::path usbDevice = usbInterface.parent_path();
    auto entry = std::make_unique<TVirtualComDevice>();
    entry->Kind = 1;
    entry->DevicePath = usbInterface.string().c_str();
    entry->Location = Attribute(usbDevice / "product").c_str();
    std::string serial = Attribute(usbDevice / "serial");
    // "0012_A" gives "0012"; without an underscore find returns npos and the whole text is kept.
    entry->Serial = serial.substr(0, serial.find('_')).c_str();
    entry->PortName = name.c_str();
    devices.push_back(std::move(entry));
    ++appended;
  }
  return appended;
}

int TVirtualComDeviceList::EnumeratePipeDevices() {
  if (!Backend || (Ids.VendorId == 0 && Ids.ProductId == 0)) return 0;
  int appended = 0;
  for (const std::string& path : Backend->ListDevices(Ids.VendorId, Ids.ProductId)) {
    // Opened for this caller alone: a device that a transport holds does not answer here.
    std::unique_ptr<TUsbPipe> pipe = Backend->Open(path);
    if (!pipe) continue;
    std::uint8_t ask = 0x00;
    if (pipe->Write(&ask, 1, TimeOutMs) != 1) continue;
    // One byte more than the identity, all zero, so the 16 bytes read are terminated when taken as
    // a C string.
    std::uint8_t answer[kIdentityLength + 1] = {};
    // One read with the time-out: a silent device is given up, never waited for; one that
    // fails is not listed either.
    std::string failure;
    if (pipe->Read(answer, kIdentityLength, TimeOutMs, failure) != kIdentityLength) continue;
    auto entry = std::make_unique<TVirtualComDevice>();
    entry->Kind = 0;
    entry->PipePath = path.c_str();
    entry->Identity = reinterpret_cast<const char*>(answer);  // a zero byte ends it early
    devices.push_back(std::move(entry));
    ++appended;
  }
  return appended;
}

int TVirtualComDeviceList::KeepLocation(const char* location) {
  TString wanted(location);
  // Dropped entries are destroyed and later ones move up, so indexes and pointers taken before
  // this call must be fetched again.
  std::erase_if(devices, [&](const std::unique_ptr<TVirtualComDevice>& d) {
    return d->Kind == 1 && !(d->Location == wanted);
  });
  return Count();
}

// The list keeps ownership: the pointer is good only until the entry is dropped or the list is
// cleared or refreshed.
const TVirtualComDevice* TVirtualComDeviceList::Get(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return devices[static_cast<size_t>(index)].get();
}

TString TVirtualComDeviceList::GetLocation(int index) const {
  const TVirtualComDevice* d = Get(index);
  return d ? d->Location : TString();
}

TString TVirtualComDeviceList::GetSerial(int index) const {
  const TVirtualComDevice* d = Get(index);
  return d ? d->Serial : TString();
}

TString TVirtualComDeviceList::GetPortName(int index) const {
  const TVirtualComDevice* d = Get(index);
  return d ? d->PortName : TString();
}

TString TVirtualComDeviceList::GetIdentity(int index) const {
  const TVirtualComDevice* d = Get(index);
  return d ? d->Identity : TString();
}

// 0 means either a pipe device or an index outside the list; Get tells the two apart.
std::uint8_t TVirtualComDeviceList::IsBridge(int index) const {
  const TVirtualComDevice* d = Get(index);
  return d ? d->Kind : 0;
}

const TVirtualComDevice* TVirtualComDeviceList::FindByIdentity(const char* identity) const {
  if (identity == nullptr) return nullptr;
  for (const auto& entry : devices)
    if (entry->Kind == 0 && std::strcmp(entry->Identity.c_str(), identity) == 0) return entry.get();
  return nullptr;
}
