#pragma once
// Owning array of object pointers: the lists inside trace blocks and INI documents.
// Access is clamped (an index past the end means the last element) because callers
// rely on that; an element put into an owning array belongs to the array.
// The slot array grows geometrically, so appending n elements costs O(n) (a Map may list
// tens of thousands of blocks).
#include <cstdint>
#include <climits>

template <class T>
class TArray {
public:
  TArray() = default;
  explicit TArray(int32_t n) { Resize(n); }
  TArray(const TArray&) = delete;
  TArray& operator=(const TArray&) = delete;
  ~TArray() { Clear(); }

  int32_t Count() const { return count; }
  bool Owns() const { return owns; }

  T* Get(int32_t index) const {
    if (count == 0) return nullptr;
    if (index >= count) index = count - 1;
    return data[index];
  }

  void Add(T* element) {
    Resize(count + 1);
    data[count - 1] = element;
  }

  // Slots from the count up to n are null; an owning array deletes the elements it drops.
  void Resize(int32_t n) {
    if (n < 0) n = 0;
    if (owns)
      for (int32_t i = n; i < count; ++i) delete data[i];
    if (n > capacity) Grow(n);
    for (int32_t i = n < count ? n : count; i < (n > count ? n : count); ++i) data[i] = nullptr;
    count = n;
  }

  // Room for n slots without counting them; Add and Insert then allocate nothing up to n.
  void Reserve(int32_t n) {
    if (n > capacity) Grow(n);
  }

  void Insert(T* element, int32_t index) {
    if (index > count) index = count;
    if (index < 0) index = 0;
    Resize(count + 1);
    for (int32_t i = count - 1; i > index; --i) data[i] = data[i - 1];
    data[index] = element;
  }

  // On an empty array nothing is stored and the caller keeps the element.
  void Set(T* element, int32_t index) {
    if (count == 0) return;
    if (index >= count || index < 0) index = count - 1;
    if (owns && data[index] != element) delete data[index];
    data[index] = element;
  }

  void Delete(int32_t index) {
    if (count == 0) return;
    if (index >= count || index < 0) index = count - 1;
    if (owns) delete data[index];
    for (int32_t i = index; i < count - 1; ++i) data[i] = data[i + 1];
    data[count - 1] = nullptr;
    Resize(count - 1);
  }

  void Clear() {
    if (owns)
      for (int32_t i = 0; i < count; ++i) delete data[i];
    delete[] data;
    data = nullptr;
    count = 0;
    capacity = 0;
  }

private:
  // A new slot array of at least n slots (twice the old room when that is more) takes the
  // counted slots over.
  void Grow(int32_t n) {
    int64_t want = 2 * static_cast<int64_t>(capacity);
    if (want < n) want = n;
    if (want > INT32_MAX) want = INT32_MAX;
    T** slots = new T*[want];
    for (int32_t i = 0; i < count; ++i) slots[i] = data[i];
    delete[] data;
    data = slots;
    capacity = static_cast<int32_t>(want);
  }

  T** data = nullptr;
  int32_t count = 0;
  uint8_t owns = 1;
  int32_t capacity = 0;  // slots allocated; count of them are in use
};
