// The exported functions. Each is a C-linkage symbol; its A_ name is a second
// symbol bound to the same code. The library is built without exceptions, so
// nothing can unwind through these frames.
#include "api/lifecycle.h"
#include "base/byte_reader.h"
#include "cmht/cmht.h"
#include "colour/cm_instance.h"
#include "colour/colour_entry.h"
#include "halftone/halftone_entry.h"

namespace {

// A null resource gets size 0 whatever size says. With (nullptr, 512), U8(0) returns 0 and clears
// ok() instead of reading through null.
cmht::ByteReader ReaderFor(const uint8_t* resource, size_t size) {
  if (resource == nullptr) return cmht::ByteReader(nullptr, 0);
  return cmht::ByteReader(resource, size);
}

}  // namespace

extern "C" {

// The third argument is ignored here, whereas HalftoneNew rejects a non-zero reserved argument.
uint32_t CmNew(const AdjustmentBlock* adjust, const PrintParams* print,
               uintptr_t /*spare*/, uint32_t* firstResource,
               CmInstance** instance) {
  return cmht::NewCm(adjust, print, firstResource, instance);
}

// No length is passed, so the caller must supply the resource whole: a truncated one is not
// noticed by the bounds checks.
uint32_t CmSetResource(CmInstance* instance, const uint8_t* resource,
                       uint32_t* nextResource) {
  // Null must not reach Unbounded, whose SIZE_MAX size would let reads through to the null
  // pointer. With size 0 the first read fails instead.
  cmht::ByteReader reader = resource == nullptr
                                ? cmht::ByteReader(nullptr, 0)
                                : cmht::ByteReader::Unbounded(resource);
  return cmht::SetColourResource(instance, reader, nextResource);
}

// Runs the same code as CmSetResource, but a read past size yields 0 and sets the reader's flag. A
// size of SIZE_MAX makes the reader unbounded again.
uint32_t CmSetResourceEx(CmInstance* instance, const uint8_t* resource,
                         size_t size, uint32_t* nextResource) {
  cmht::ByteReader reader = ReaderFor(resource, size);
  return cmht::SetColourResource(instance, reader, nextResource);
}

// The record still belongs to the instance and goes away with CmDelete. HalftoneNew copies its
// bytes only, so the table pointer in that copy still leads to a block that CmDelete frees.
LutRecord* CmGetLut(CmInstance* instance) {
  return instance != nullptr ? instance->lut : nullptr;
}

// Null counts as success. After ResultReleaseFailed the instance itself is still allocated.
uint32_t CmDelete(CmInstance* instance) { return cmht::DeleteCm(instance); }

// ResultBadParameter has two meanings: null params, which leaves *instance untouched, and a pixel
// format that does not fit, which sets it. For example, colourFlag 0 with format 2 hands out an
// instance that still has to be deleted. Setting *instance to null beforehand tells the two apart.
uint32_t HalftoneNew(const PrintParams* params, const LutRecord* lut,
                     uintptr_t reserved, uint32_t* firstResource,
                     HalftoneInstance** instance) {
  return cmht::NewHalftone(params, lut, reserved, firstResource, instance);
}

uint32_t HalftoneSetResource(HalftoneInstance* instance,
                             const uint8_t* resource, uint32_t* nextResource) {
  cmht::ByteReader reader = resource == nullptr
                                ? cmht::ByteReader(nullptr, 0)
                                : cmht::ByteReader::Unbounded(resource);
  return cmht::SetHalftoneResource(instance, reader, nextResource);
}

// The size limits reads exactly as in CmSetResourceEx, and ReaderFor turns a null resource into an
// empty one.
uint32_t HalftoneSetResourceEx(HalftoneInstance* instance,
                               const uint8_t* resource, size_t size,
                               uint32_t* nextResource) {
  cmht::ByteReader reader = ReaderFor(resource, size);
  return cmht::SetHalftoneResource(instance, reader, nextResource);
}

// Checks nothing itself: all arguments, the reserved ones included, go to RunHalftone in the same
// order.
uint32_t Halftone(HalftoneInstance* instance, const uint8_t* source,
                  uint8_t* destination, uint64_t planeStride, uint32_t firstDot,
                  uint32_t dotCount, uint32_t startColumn, uint32_t reserved1,
                  uint32_t row, uint32_t mustBeZero, uint64_t reserved2) {
  return cmht::RunHalftone(instance, source, destination, planeStride, firstDot,
                           dotCount, startColumn, reserved1, row, mustBeZero,
                           reserved2);
}

// Unlike CmDelete, this goes on to the remaining table blocks after one is refused.
uint32_t HalftoneDelete(HalftoneInstance* instance) {
  return cmht::DeleteHalftone(instance);
}

// The alias attribute takes a symbol name as a string and needs its target defined in this same
// source file. C linkage makes #name equal that symbol; a mangled C++ name would not match.
#define CMHT_ALIAS(name) __attribute__((alias(#name)))

// Binding goes by symbol name, not by type, so change each parameter list here together with its
// target's.
uint32_t A_CmNew(const AdjustmentBlock*, const PrintParams*, uintptr_t,
                 uint32_t*, CmInstance**) CMHT_ALIAS(CmNew);
uint32_t A_CmSetResource(CmInstance*, const uint8_t*, uint32_t*)
    CMHT_ALIAS(CmSetResource);
uint32_t A_CmSetResourceEx(CmInstance*, const uint8_t*, size_t, uint32_t*)
    CMHT_ALIAS(CmSetResourceEx);
LutRecord* A_CmGetLut(CmInstance*) CMHT_ALIAS(CmGetLut);
uint32_t A_CmDelete(CmInstance*) CMHT_ALIAS(CmDelete);
uint32_t A_HalftoneNew(const PrintParams*, const LutRecord*, uintptr_t,
                       uint32_t*, HalftoneInstance**) CMHT_ALIAS(HalftoneNew);
uint32_t A_HalftoneSetResource(HalftoneInstance*, const uint8_t*, uint32_t*)
    CMHT_ALIAS(HalftoneSetResource);
uint32_t A_HalftoneSetResourceEx(HalftoneInstance*, const uint8_t*, size_t,
                                 uint32_t*) CMHT_ALIAS(HalftoneSetResourceEx);
uint32_t A_Halftone(HalftoneInstance*, const uint8_t*, uint8_t*, uint64_t,
                    uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                    uint64_t) CMHT_ALIAS(Halftone);
uint32_t A_HalftoneDelete(HalftoneInstance*) CMHT_ALIAS(HalftoneDelete);

}  // extern "C"
