/* A C99 driver's first steps: create and delete both instances. */
#include <cmht/cmht.h>
#include <stdio.h>

int main(void) {
  AdjustmentBlock adjust = {0};
  PrintParams print = {0};
  /* Starts at 1 so that the check for 0 passes only if CmNew itself wrote the value. */
  uint32_t first = 1;
  CmInstance* cm = NULL;
  HalftoneInstance* ht = NULL;
  if (CmNew(&adjust, &print, 0, &first, &cm) != ResultOk || first != 0) {
    fprintf(stderr, "CmNew failed\n");
    return 1;
  }
  /* The halftone side takes what CmGetLut returns for cm, so the colour instance has to be created
     first. */
  if (HalftoneNew(&print, CmGetLut(cm), 0, &first, &ht) != ResultOk) {
    fprintf(stderr, "HalftoneNew failed\n");
    return 1;
  }
  if (HalftoneDelete(ht) != ResultOk || A_CmDelete(cm) != ResultOk) {
    fprintf(stderr, "delete failed\n");
    return 1;
  }
  printf("ok %d\n", CMHT_VERSION_NUMBER);
  return 0;
}
