// VellDictionary is the persistent base of every typed dictionary
// (core/VellDictionaries.h): a structure whose keys are a persistent
// ListOfString, with a VellDictHash from key text to key index built from
// that list on first lookup and never stored.  The typed dictionaries add the
// list of values; key i belongs to value i.
//
// The key list is made in the dictionary's own design section on first need
// (on the heap for a dictionary in no design).  A dictionary in no design
// deletes, with itself, the lists it made on the heap; a design owns the
// lists made in it like any of its objects.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/VellHash.h"
#include "core/VellStructure.h"

class ListOfString;

extern VellTypePtr vellDictionaryType;

class VellDictionary : public VellStructure {
 public:
  // No hash, keys compared exactly, no key list.
  VellDictionary();
  // Frees the hash and the heap lists the dictionary made (see above).
  ~VellDictionary() override;
  VellDictionary(const VellDictionary &) = delete;
  VellDictionary &operator=(const VellDictionary &) = delete;

  // Inline beside its delete, so that the pair is seen as one.
  static void *operator new(size_t size) { return ::operator new(size); }
  static void *operator new(size_t size, VellDesignSection *section, VellDomain *domain);
  static void *operator new(size_t size, VellDesignSection *section);
  static void *operator new(size_t size, VellDesign *design);
  static void *operator new(size_t, void *memory) { return memory; }
  static void operator delete(void *p) { ::operator delete(p); }

  void *mostDerived() override { return this; }
  VellTypePtr *typePtr() override { return &vellDictionaryType; }
  // The number of keys (0 while there is no key list).
  uint32_t size() override;
  using VellStructure::size;
  // A slot kept free after the twenty of VellObject; does nothing.
  virtual void extraHook() {}

  // The key list, resolved first when it is unresolved and made (empty, in
  // the dictionary's section) when there is none.  Never null.
  ListOfString *listOfKeys();
  // Replaces the key list (marks the design modified) and drops the key
  // hash, which referred to the old list's texts.
  void setListOfKeys(ListOfString *list);
  // The hash from key text to index, built from the key list when missing
  // (as many buckets as keys, 200 for none).  Never null.
  VellDictHash *keyHash();
  // The index of the key, or -1 when it is absent or null.
  int findKey(const char *text);
  // Removes key i (nothing unless 0 <= i < number of keys); the later keys
  // move down by one, in the hash as in the list.  A key that the list holds
  // more than once stays findable under its remaining place.
  void removeKeyAt(int i);

  bool caseSensitive() const { return caseSensitive_ != 0; }
  // Also given to an existing hash (keys are not re-entered).
  void setCaseSensitive(bool flag);

  // The ad-hoc error "activate: lists don't match" (severity 3).
  static void reportListMismatch();
  // The warning "Value is not allowed in dictionary." (severity 2).
  static void reportValueNotAllowed();

 protected:
  // Makes an empty list of class L for this dictionary: in its section, or
  // on the heap (then owned by the dictionary) when it is in no design.
  template <class L>
  L *makeList() {
    L *list = new (section()) L(0);
    if (!list->isPersistent()) heapLists_.push_back(list);
    markModified();
    return list;
  }
  // Records a list made on the heap, to be deleted with the dictionary.
  void ownHeapList(VellObject *list) { heapLists_.push_back(list); }

 private:
  friend class VellDictionaryDescription;

  // Heap lists made by this dictionary (not persistent, so nothing else
  // frees them).
  std::vector<VellObject *> heapLists_;
  std::unique_ptr<VellDictHash> keyHash_;
  // Set while the key list may hold one key at two places (found when the
  // hash was built, or possible since keys are compared ignoring case);
  // removals then rebuild the hash instead of patching it.
  bool mayHoldDuplicates_ = false;
  uint8_t caseSensitive_ = 1;
  // Persistent: may hold the unresolved marker after reading.
  ListOfString *listOfKeys_ = nullptr;
};

// Registers VellDictionary (the library table's step, between the
// enumeration array and VellAttribute).
void registerDictionaryType(VellTypeRegistry &registry);
