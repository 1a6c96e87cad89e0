/*
 * Checks the version record that TProjectRCVersion finds for the program, for loaded modules and
 * for an address that belongs to neither. Probe loads a module and supplies both an address inside
 * it and a way to ask from the module's own code, so the same record is read from two sides. The
 * last test bypasses lookup and hands raw note descriptors to ReadNote. FileVersion turns a
 * refused read into "(none)", so one comparison covers both outcomes.
 */
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

#include "core/system/TProjectRCVersion.h"

namespace {
void SomeFunctionOfThisBinary() {}

std::string BaseName(const char* path) {
  std::string p = path;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is returned.
  return p.substr(p.rfind('/') + 1);
}

// One of the probe modules, loaded for the test's life.
class Probe {
public:
  // Load failures are reported with EXPECT because a constructor cannot use ASSERT, which returns
  // from its function. The entry then stays null, and ok() must be checked before Inside() calls
  // through it.
  explicit Probe(const char* file) : handle(::dlopen(file, RTLD_NOW | RTLD_LOCAL)) {
    EXPECT_NE(handle, nullptr) << ::dlerror();
    if (handle) entry = reinterpret_cast<Entry>(::dlsym(handle, "_ProbeFileVersion"));
    EXPECT_NE(entry, nullptr);
  }
  ~Probe() {
    if (handle) ::dlclose(handle);
  }
  bool ok() const { return entry != nullptr; }
  // An address inside the module: its one export.
  const void* Address() const { return reinterpret_cast<const void*>(entry); }
  // The FileVersion the module's own code reads (for itself, or for the program).
  std::string Inside(bool ofProgram) const {
    char text[64] = "?";
    // The characters are copied into the returned string before the local buffer goes away.
    return entry(ofProgram, text, sizeof text) ? text : "(none)";
  }

private:
  using Entry = int (*)(int, char*, int);
  void* handle;
  Entry entry = nullptr;
};

std::string FileVersion(const TProjectRCVersion& v) {
  const char* text = nullptr;
  return v.GetFileVersion(text) ? text : "(none)";
}

}  // namespace

TEST(TProjectRCVersion, ReadsTheBinarysRecord) {
  TProjectRCVersion v;
  const char* text = nullptr;
  ASSERT_TRUE(v.GetFileVersion(text));
  EXPECT_STREQ(text, "1.2.3.4");
  ASSERT_TRUE(v.GetLegalCopyright(text));
  EXPECT_STREQ(text, "Copyright \"Q\" 2024");
  ASSERT_TRUE(v.GetWebSite(text));
  EXPECT_STREQ(text, "https://example.org/q");
  ASSERT_TRUE(v.GetEMail(text));
  EXPECT_STREQ(text, "support@example.org");
  // A getter that fails must leave the caller's pointer alone; the marker text shows that it does.
  text = "unchanged";
  EXPECT_FALSE(v.GetComments(text));  // not given to the build
  EXPECT_STREQ(text, "unchanged");
}

TEST(TProjectRCVersion, ModulePath) {
  const char* path = nullptr;
  TProjectRCVersion program;
  ASSERT_TRUE(program.GetModulePath(path));
  EXPECT_EQ(BaseName(path), "settings_tests");
  TProjectRCVersion module(reinterpret_cast<const void*>(&SomeFunctionOfThisBinary));
  ASSERT_TRUE(module.GetModulePath(path));
  EXPECT_EQ(BaseName(path), "settings_tests");
  EXPECT_EQ(FileVersion(module), "1.2.3.4");
}

// Each loaded module answers its own record, asked from the program or from its own code;
// null still means the program, also from inside a module.
TEST(TProjectRCVersion, EachModuleAnswersItsOwnRecord) {
  Probe a(QV_VERSION_PROBE_A), b(QV_VERSION_PROBE_B), none(QV_VERSION_PROBE_NONE);
  ASSERT_TRUE(a.ok() && b.ok() && none.ok());

  // Declared after the probes, these objects are destroyed before the modules are unloaded.
  TProjectRCVersion va(a.Address()), vb(b.Address()), vnone(none.Address());
  EXPECT_EQ(FileVersion(va), "2.0.0.7");
  EXPECT_EQ(FileVersion(vb), "3.1");
  EXPECT_EQ(FileVersion(vnone), "(none)");

  const char* text = "unchanged";
  ASSERT_TRUE(va.GetComments(text));
  EXPECT_STREQ(text, "probe a");
  EXPECT_FALSE(va.GetEMail(text));
  ASSERT_TRUE(vb.GetEMail(text));
  EXPECT_STREQ(text, "b@example.org");
  EXPECT_FALSE(vb.GetComments(text));
  EXPECT_FALSE(vnone.GetLegalCopyright(text));
  // Still the address read from module b: the two refused calls in between did not touch the
  // pointer.
  EXPECT_STREQ(text, "b@example.org");

  const char* path = nullptr;
  ASSERT_TRUE(vb.GetModulePath(path));
  EXPECT_EQ(BaseName(path), BaseName(QV_VERSION_PROBE_B));

  EXPECT_EQ(a.Inside(false), "2.0.0.7");
  EXPECT_EQ(b.Inside(false), "3.1");
  EXPECT_EQ(none.Inside(false), "(none)");
  EXPECT_EQ(a.Inside(true), "1.2.3.4");
  EXPECT_EQ(none.Inside(true), "1.2.3.4");
}

TEST(TProjectRCVersion, AddressOutsideEveryModuleHasNoRecord) {
  // A live heap address is not null, so it cannot be taken as asking for the program, and no
  // loaded module contains it.
  auto heap = std::make_unique<int>(7);
  TProjectRCVersion v(heap.get());
  EXPECT_EQ(FileVersion(v), "(none)");
}

// Note descriptors of every broken shape leave the object without version data.
TEST(TProjectRCVersion, ReadNoteRefusesBrokenDescriptors) {
  using Bytes = std::vector<uint8_t>;
  // The length is passed explicitly because the descriptors contain zero bytes, where a plain C
  // string would end.
  auto bytes = [](const char* s, size_t n) { return Bytes(s, s + n); };
  struct Case {
    const char* what;
    Bytes desc;
    bool ok;
    std::string fileVersion;
  };
  // A descriptor is one flag byte followed by five zero-terminated texts. Flag 0x01 marks the file
  // version as given; 0x21 also sets 0x20, one bit above the five in 0x1f, and is refused. The
  // literals are split after the flag byte because "\x019" would read the 9 as another hex digit.
  const Case cases[] = {
      {"all five texts", bytes("\x01" "9.8\0a\0b\0c\0d\0", 14), true, "9.8"},
      {"spare bytes after the texts", bytes("\x01" "9.8\0\0\0\0\0xyz", 12), true, "9.8"},
      {"nothing given", bytes("\x00\0\0\0\0\0", 6), true, "(none)"},
      {"empty", Bytes{}, false, "(none)"},
      {"only the flags", bytes("\x1f", 1), false, "(none)"},
      {"a text runs past the end", bytes("\x01" "9.8\0a\0b\0c\0dd", 13), false, "(none)"},
      {"four texts", bytes("\x01" "9.8\0a\0b\0c\0", 11), false, "(none)"},
      {"flags beyond the five texts", bytes("\x21" "9.8\0\0\0\0\0", 9), false, "(none)"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh object on this binary's address, whose own record says 1.2.3.4.
    // Reading "(none)" afterwards therefore shows that a refused descriptor does not leave the
    // binary's version in place.
    TProjectRCVersion v(reinterpret_cast<const void*>(&SomeFunctionOfThisBinary));
    EXPECT_EQ(v.ReadNote(c.desc.data(), c.desc.size()), c.ok) << c.what;
    EXPECT_EQ(FileVersion(v), c.fileVersion) << c.what;
  }
}
