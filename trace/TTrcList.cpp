#include "trace/TTrcList.h"

#include <string>

#include "core/sor/TSorBlockFixedParameters.h"

int32_t TrcColors[8] = {0x800000, 0x008000, 0x000080, 0x800080, 0x808080, 0x008080, 0x000000, 0x808000};

namespace {

// A file name as code points: UTF-8 when the bytes are valid UTF-8 (names from the desktop),
// otherwise code page 1251 (names read from files written on Windows).
std::u32string Decode(const char* s) {
  std::u32string out;
  const auto* p = reinterpret_cast<const unsigned char*>(s ? s : "");
  bool utf8 = true;
  for (const unsigned char* q = p; *q && utf8;) {
    int n = *q < 0x80 ? 0 : (*q >> 5) == 6 ? 1 : (*q >> 4) == 14 ? 2 : (*q >> 3) == 30 ? 3 : -1;
    if (n < 0) utf8 = false;
    char32_t c = n == 0 ? *q : n == 1 ? (*q & 0x1F) : n == 2 ? (*q & 0x0F) : (*q & 0x07);
    ++q;
    for (int k = 0; k < n && utf8; ++k, ++q) {
      if ((*q >> 6) != 2) utf8 = false;
      else c = (c << 6) | (*q & 0x3F);
    }
    if (utf8) out.push_back(c);
  }
  if (utf8) return out;
  out.clear();
  for (; *p; ++p) out.push_back(Cp1251ToUtf16(*p));
  return out;
}

// Lower case for the scripts file names of this program's users are written in: Latin
// (with the Latin-1 letters) and Cyrillic.
char32_t Fold(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

bool SameNoCase(const char* a, const char* b) {
  std::u32string x = Decode(a), y = Decode(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (Fold(x[i]) != Fold(y[i])) return false;
  return true;
}

}  // namespace

TTrcList::~TTrcList() {
  for (TTrc* t : Items) delete t;
  Items.clear();
}

int TTrcList::Add(TTrc* trc) {
  if (!trc || !CanAdd()) return 0;
  Items.push_back(trc);
  trc->Color = TrcColors[Items.size() - 1];
  UpdateRanges(Items.size() == 1);
  return 1;
}

int TTrcList::Insert(TTrc* trc, int position) {
  // The window code tests CanAdd before inserting; the list refuses a ninth trace itself too.
  if (!trc || !CanAdd()) return 0;
  int pick = 7;
  for (int k = 0; k < 7; ++k) {
    bool used = false;
    for (TTrc* t : Items) used = used || t->Color == TrcColors[k];
    if (!used) {
      pick = k;
      break;
    }
  }
  trc->Color = TrcColors[pick];
  if (position < 0) position = 0;
  if (position > GetCount()) position = GetCount();
  Items.insert(Items.begin() + position, trc);
  UpdateRanges(Items.size() == 1);
  return 1;
}

void TTrcList::Delete(int i) {
  if (i <= 0 || i >= GetCount()) return;
  delete Items[i];
  Items.erase(Items.begin() + i);
  // The deleted trace's colour goes to the end of the table.
  int32_t moved = TrcColors[i];
  for (int k = i; k < 7; ++k) TrcColors[k] = TrcColors[k + 1];
  TrcColors[7] = moved;
  // The same trace stays active; the active one deleted hands over to the one before it.
  if (Active >= i) Active -= 1;
}

void TTrcList::UpdateRanges(bool first) {
  if (Items.empty()) return;
  if (first) {
    const TSorData* d = Items[0]->Data;
    XMin = SorTrunc(d->GetStartDistance() * 10000);
    XMax = SorTrunc(d->GetEndDistance() * 10000);
    YMin = SorTrunc(d->GetBottomLevel() * 1000) - SorTrunc(d->GetShift() * 1000);
    YMax = 0;
  }
  TTrc* last = Items.back();
  last->Shift = last->Data->GetShift() * 1000;
}

TTrc* TTrcList::GetTrace(int n) const { return n >= 0 && n < GetCount() ? Items[n] : nullptr; }

TSorData* TTrcList::GetSorData(int n) const {
  TTrc* t = GetTrace(n);
  return t ? t->Data : nullptr;
}

int TTrcList::CountOwn() const {
  int n = 0;
  for (TTrc* t : Items) n += t->Compared == 0;
  return n;
}

TTrc* TTrcList::GetOwn(int n) const {
  for (TTrc* t : Items)
    if (t->Compared == 0 && n-- == 0) return t;
  return GetTrace(0);
}

int TTrcList::IndexOfFile(const char* name) const {
  for (int i = 0; i < GetCount(); ++i)
    if (SameNoCase(Items[i]->FileName.c_str(), name)) return i;
  return -1;
}
