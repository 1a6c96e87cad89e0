#pragma once
// Owning array of object pointers: the lists inside trace blocks and INI documents.
// Access is clamped (an index past the end means the last element) because callers
// rely on that; an element put into an owning array belongs to the array.
#include <cstdint>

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

  void Resize(int32_t n) {
    if (n < 0) n = 0;
    T** slots = n ? new T*[n] : nullptr;
    int32_t keep = n < count ? n : count;
    for (int32_t i = 0; i < n; ++i) slots[i] = i < keep ? data[i] : nullptr;
    if (owns)
      for (int32_t i = keep; i < count; ++i) delete data[i];
    delete[] data;
    data = slots;
    count = n;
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
  }

private:
  T** data = nullptr;
  int32_t count = 0;
  uint8_t owns = 1;
};
