/* How a driver uses cmht: both negotiations, then one band of one row.
 * The resource store is a directory with one file per resource number. */
#include <cmht/cmht.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Reads resource `number` of the store; NULL when it is missing. */
static uint8_t* Load(const char* store, uint32_t number, size_t* size) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%lu", store, (unsigned long)number);
  FILE* f = fopen(path, "rb");
  if (f == NULL) return NULL;
  uint8_t* bytes = NULL;
  size_t used = 0, got;
  uint8_t chunk[65536];
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) {
    uint8_t* grown = realloc(bytes, used + got);
    if (grown == NULL) break;
    bytes = grown;
    memcpy(bytes + used, chunk, got);
    used += got;
  }
  fclose(f);
  *size = used;
  return bytes;
}

int main(int argc, char** argv) {
  const char* store = argc > 1 ? argv[1] : ".";
  AdjustmentBlock adjust = {0};
  adjust.classKey = 100; /* the directory's first class */
  PrintParams print = {0};
  print.group = 1;
  print.pixelFormat = 7; /* R, G, B, x */
  print.colourFlag = 1;
  print.xResolution = 360;
  print.yResolution = 360;
  print.halftoneMode = 2;
  print.lineWidth = 64;

  /* Colour matching: hand in each resource the library asks for. */
  CmInstance* cm = NULL;
  uint32_t number, result = CmNew(&adjust, &print, 0, &number, &cm);
  while (result == ResultOk && number != CMHT_NO_RESOURCE) {
    size_t size = 0;
    uint8_t* bytes = Load(store, number, &size);
    result =
        bytes ? CmSetResourceEx(cm, bytes, size, &number) : ResultBadResource;
    free(bytes);
  }
  if (result != ResultOk) {
    fprintf(stderr, "colour matching: result 0x%x at resource %lu\n",
            (unsigned)result, (unsigned long)number);
    return 1;
  }

  /* Halftoning: the same loop, starting from the record's resource list.
   * The colour-matching instance lives until this negotiation has ended. */
  HalftoneInstance* ht = NULL;
  result = HalftoneNew(&print, CmGetLut(cm), 0, &number, &ht);
  while (result == ResultOk && number != CMHT_NO_RESOURCE) {
    size_t size = 0;
    uint8_t* bytes = Load(store, number, &size);
    result = bytes ? HalftoneSetResourceEx(ht, bytes, size, &number)
                   : ResultBadResource;
    free(bytes);
  }

  /* One band: 64 pixels of a gray ramp, four bytes each, into four planes
   * of 2-bit dot codes (16 bytes per plane). */
  uint8_t source[64 * 4], planes[4 * 16] = {0};
  for (int i = 0; i < 64; ++i) {
    source[4 * i] = source[4 * i + 1] = source[4 * i + 2] =
        (uint8_t)(255 - 4 * i);
  }
  if (result == ResultOk) {
    result = Halftone(ht, source, planes, 16, 0, 64, 0, 0, 0, 0, 0);
  }
  printf("result 0x%x, plane bytes:", (unsigned)result);
  for (int i = 0; i < 4 * 16; ++i) printf(" %02x", planes[i]);
  printf("\n");

  HalftoneDelete(ht);
  CmDelete(cm);
  return result == ResultOk ? 0 : 1;
}
