/*
 * cmht: colour matching and halftoning for inkjet printer drivers.
 *
 * One public header, usable from C99 and C++. The library keeps no global
 * state, reads no files and starts no threads: everything arrives through
 * the records below and through resources that the caller hands in as bytes,
 * one per call, whenever the library asks for the next one by number.
 *
 * Colour matching:  CmNew -> CmSetResource (until 0xFFFFFFFF) -> CmGetLut
 *                   -> ... -> CmDelete
 * Halftoning:       HalftoneNew (with the LutRecord) -> HalftoneSetResource
 *                   (until 0xFFFFFFFF) -> Halftone per band -> HalftoneDelete
 *
 * The library frees what it allocates; the caller frees what it allocates.
 * The colour-matching instance must outlive the halftone negotiation, whose
 * copy of the LutRecord points into the colour-matching instance's blocks.
 */
#ifndef CMHT_CMHT_H
#define CMHT_CMHT_H

#include <stddef.h>
#include <stdint.h>

/* The record layouts below assume 64-bit pointers. */

#define CMHT_VERSION_MAJOR 0
#define CMHT_VERSION_MINOR 1
#define CMHT_VERSION_PATCH 0
#define CMHT_VERSION_NUMBER \
  (CMHT_VERSION_MAJOR * 10000 + CMHT_VERSION_MINOR * 100 + CMHT_VERSION_PATCH)

#if defined(CMHT_BUILDING_LIBRARY) && defined(__GNUC__)
#define CMHT_API __attribute__((visibility("default")))
#else
#define CMHT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. Every exported function but CmGetLut returns one. */
enum {
  ResultOk = 0,
  ResultNoMemory = 0x101,         /* a memory block could not be had */
  ResultReleaseFailed = 0x104,    /* a delete could not release a block */
  ResultUnsupported = 0x200,      /* no engine or mode fits the parameters */
  ResultBadParameter = 0x201,     /* a parameter block or record is unfit */
  ResultBadValue = 0x202,         /* a value is out of its range */
  ResultReservedArgument = 0x203, /* HalftoneNew: reserved argument not 0 */
  ResultBandTooLong = 0x206,      /* Halftone: band reaches past lineWidth */
  ResultReservedFlag = 0x20A,     /* Halftone: mustBeZero is not 0 */
  ResultBadResource = 0x300,      /* malformed, missing or unfitting resource */
  ResultBadDotRatios = 0x310      /* dot-ratio triple above 255 */
};

/* Resource number meaning "nothing more is wanted". */
#define CMHT_NO_RESOURCE 0xFFFFFFFFu

/* Option list: the caller's tagged options, pointed to by
 * AdjustmentBlock.options. Only the first CMHT_MAX_OPTIONS entries, and never
 * more than count, are looked at. The data must stay valid until the colour
 * negotiation has ended. */
enum {
  OptionGamma = 1,        /* data: uint32_t gamma, 100..300 (150 = none) */
  OptionCurves = 256,     /* data: uint8_t[3][256], red, green, blue curves */
  OptionCalibration = 512 /* data: "CW:", key, one value per ink, 0xFE 0xFF */
};

#define CMHT_MAX_OPTIONS 12

/* The most grid levels one axis of the lookup table can have (the capacity
 * of each LutRecord.axisGrid row). */
#define CMHT_AXIS_POINTS 36

typedef struct OptionEntry {
  uint32_t tag;      /* offset 0 */
  uint32_t reserved; /* offset 4 */
  const void* data;  /* offset 8 */
} OptionEntry;

typedef struct OptionList {
  int32_t count;                         /* offset 0: entries in use */
  uint32_t reserved;                     /* offset 4 */
  OptionEntry entries[CMHT_MAX_OPTIONS]; /* offset 8, 16 bytes each */
} OptionList;

/* The caller's adjustments and selection keys; copied whole by CmNew. */
typedef struct AdjustmentBlock {
  int32_t reserved;          /*  0: must be 0 */
  int32_t brightness;        /*  4: -50..50 */
  int32_t contrast;          /*  8: -50..50 */
  int32_t saturation;        /* 12: -50..50 */
  int32_t redOffset;         /* 16: -50..50 */
  int32_t greenOffset;       /* 20: -50..50 */
  int32_t blueOffset;        /* 24: -50..50 */
  uint32_t tableKey;         /* 28: matched with directory column 8 */
  uint32_t classKey;         /* 32: matched with directory column 4 */
  uint32_t correctionMode;   /* 36: 1 and 4 change the mode key */
  uint32_t colourMode;       /* 40: source of the mode key; 2 corrects hues */
  uint32_t grayMode;         /* 44: 50 turns the gray override off */
  uint32_t reserved2[4];     /* 48: copied, never read */
  const OptionList* options; /* 64: may be NULL */
} AdjustmentBlock;

/* The print job's parameters, one block for both families. */
typedef struct PrintParams {
  uint32_t group;        /*  0: 0 is read as 1; halftoning needs 1 */
  int32_t subgroup;      /*  4 */
  uint32_t pixelFormat;  /*  8: 1 RGB, 2 BGR, 3 xRGB, 7 RGBx, 0 mono */
  uint32_t colourFlag;   /* 12: 0 monochrome, 1 colour */
  uint32_t xResolution;  /* 16: dots per inch across the row */
  uint32_t yResolution;  /* 20: dots per inch down the page */
  uint32_t halftoneMode; /* 24: 18, 2 or another value */
  int32_t pixelRepeat;   /* 28: each source value serves R + 1 dots */
  uint32_t reserved1;    /* 32 */
  uint32_t lineWidth;    /* 36: dots in a full row */
  uint32_t reserved2[4]; /* 40 */
} PrintParams;

/* The lookup-table record: the result of colour matching. It belongs to the
 * colour-matching instance; everything it points to lives until CmDelete. */
typedef struct LutRecord {
  uint32_t reserved0;      /*   0 */
  uint32_t outputKind;     /*   4 */
  uint32_t channelCount;   /*   8: output bytes per table point */
  uint32_t grayOverride;   /*  12 */
  int32_t extraValues[4];  /*  16 */
  int32_t densityLow;      /*  32: density percentage at level 0 */
  int32_t densityHigh;     /*  36: density percentage at level 255 */
  int32_t extraFactors[3]; /*  40 */
  uint32_t axisPoints[4];  /*  52: grid points per input axis */
  uint8_t axisGrid[3][CMHT_AXIS_POINTS]; /* 68: grid levels of axes 1 to 3 */
  uint8_t reserved1[36];                 /* 176 */
  uint8_t grayRamp[256];                 /* 212: gray level to output level */
  uint32_t reserved2;                    /* 468 */
  uint8_t* table;            /* 472: axis 1 slowest, channelCount bytes */
  void* tableBlock;          /* 480: the block that holds table */
  uint32_t colourResource;   /* 488: number of the colour resource used */
  uint32_t halftoneResource; /* 492: first halftone resource, or ~0 */
  uint32_t reserved3[4];     /* 496 */
  uint8_t* selection;        /* 512: halftone selection block, or NULL */
  void* selectionBlock;      /* 520: the block that holds selection */
  uint64_t reserved4;        /* 528 */
  void* self;                /* 536: the record's own block */
} LutRecord;

/* Opaque instances. */
typedef struct CmInstance CmInstance;
typedef struct HalftoneInstance HalftoneInstance;

/* Creates a colour-matching instance. Writes 0 (the colour directory) to
 * *firstResource before anything can fail. adjust and print must point to
 * complete blocks (NULL gives ResultBadParameter and ResultBadValue);
 * spare is not read. On success *instance receives the instance. */
CMHT_API uint32_t CmNew(const AdjustmentBlock* adjust, const PrintParams* print,
                        uintptr_t spare, uint32_t* firstResource,
                        CmInstance** instance);

/* Hands in the resource asked for last; writes the number of the next one,
 * or CMHT_NO_RESOURCE when the lookup table is complete. The resource is
 * trusted to hold every byte its format announces. */
CMHT_API uint32_t CmSetResource(CmInstance* instance, const uint8_t* resource,
                                uint32_t* nextResource);

/* As CmSetResource, but a resource that ends (at size bytes) before a field
 * its format announces gives ResultBadResource. */
CMHT_API uint32_t CmSetResourceEx(CmInstance* instance, const uint8_t* resource,
                                  size_t size, uint32_t* nextResource);

/* The instance's lookup-table record, in whatever state the negotiation has
 * left it. Owned by the instance. NULL for a NULL instance. */
CMHT_API LutRecord* CmGetLut(CmInstance* instance);

/* Releases the instance and every block it owns. NULL is accepted. */
CMHT_API uint32_t CmDelete(CmInstance* instance);

/* Creates a halftone instance for the record of a finished colour
 * negotiation. reserved must be 0. Writes the record's halftoneResource to
 * *firstResource. A pixelFormat that does not fit colourFlag gives
 * ResultBadParameter after the instance has been handed out: release it with
 * HalftoneDelete. */
CMHT_API uint32_t HalftoneNew(const PrintParams* params, const LutRecord* lut,
                              uintptr_t reserved, uint32_t* firstResource,
                              HalftoneInstance** instance);

/* Hands in the halftone resource asked for last; writes the number of the
 * next one, or CMHT_NO_RESOURCE when the instance is complete. */
CMHT_API uint32_t HalftoneSetResource(HalftoneInstance* instance,
                                      const uint8_t* resource,
                                      uint32_t* nextResource);

/* As HalftoneSetResource, bounded by size bytes. */
CMHT_API uint32_t HalftoneSetResourceEx(HalftoneInstance* instance,
                                        const uint8_t* resource, size_t size,
                                        uint32_t* nextResource);

/* Halftones one band of one row: dotCount source values (colour: four bytes
 * per pixel, the fourth skipped) from startColumn on, into packed dot codes
 * starting at bit position firstDot of *destination. Colour engines write
 * four planes, planeStride bytes apart. */
CMHT_API uint32_t Halftone(HalftoneInstance* instance, const uint8_t* source,
                           uint8_t* destination, uint64_t planeStride,
                           uint32_t firstDot, uint32_t dotCount,
                           uint32_t startColumn, uint32_t reserved1,
                           uint32_t row, uint32_t mustBeZero,
                           uint64_t reserved2);

/* Releases the instance and every table it owns. NULL is accepted. */
CMHT_API uint32_t HalftoneDelete(HalftoneInstance* instance);

/* The same functions under their second names. */
CMHT_API uint32_t A_CmNew(const AdjustmentBlock* adjust,
                          const PrintParams* print, uintptr_t spare,
                          uint32_t* firstResource, CmInstance** instance);
CMHT_API uint32_t A_CmSetResource(CmInstance* instance, const uint8_t* resource,
                                  uint32_t* nextResource);
CMHT_API uint32_t A_CmSetResourceEx(CmInstance* instance,
                                    const uint8_t* resource, size_t size,
                                    uint32_t* nextResource);
CMHT_API LutRecord* A_CmGetLut(CmInstance* instance);
CMHT_API uint32_t A_CmDelete(CmInstance* instance);
CMHT_API uint32_t A_HalftoneNew(const PrintParams* params, const LutRecord* lut,
                                uintptr_t reserved, uint32_t* firstResource,
                                HalftoneInstance** instance);
CMHT_API uint32_t A_HalftoneSetResource(HalftoneInstance* instance,
                                        const uint8_t* resource,
                                        uint32_t* nextResource);
CMHT_API uint32_t A_HalftoneSetResourceEx(HalftoneInstance* instance,
                                          const uint8_t* resource, size_t size,
                                          uint32_t* nextResource);
CMHT_API uint32_t A_Halftone(HalftoneInstance* instance, const uint8_t* source,
                             uint8_t* destination, uint64_t planeStride,
                             uint32_t firstDot, uint32_t dotCount,
                             uint32_t startColumn, uint32_t reserved1,
                             uint32_t row, uint32_t mustBeZero,
                             uint64_t reserved2);
CMHT_API uint32_t A_HalftoneDelete(HalftoneInstance* instance);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* The byte layout of the records is part of the contract. */
#ifdef __cplusplus
#define CMHT_STATIC_ASSERT(c, m) static_assert(c, #m)
#else
#define CMHT_STATIC_ASSERT(c, m) typedef char cmht_assert_##m[(c) ? 1 : -1]
#endif
#define CMHT_AT(T, f, o) CMHT_STATIC_ASSERT(offsetof(T, f) == (o), T##_##f)

CMHT_AT(OptionEntry, tag, 0);
CMHT_AT(OptionEntry, data, 8);
CMHT_STATIC_ASSERT(sizeof(OptionEntry) == 16, OptionEntry_size);
CMHT_AT(OptionList, count, 0);
CMHT_AT(OptionList, entries, 8);

CMHT_AT(AdjustmentBlock, reserved, 0);
CMHT_AT(AdjustmentBlock, brightness, 4);
CMHT_AT(AdjustmentBlock, contrast, 8);
CMHT_AT(AdjustmentBlock, saturation, 12);
CMHT_AT(AdjustmentBlock, redOffset, 16);
CMHT_AT(AdjustmentBlock, greenOffset, 20);
CMHT_AT(AdjustmentBlock, blueOffset, 24);
CMHT_AT(AdjustmentBlock, tableKey, 28);
CMHT_AT(AdjustmentBlock, classKey, 32);
CMHT_AT(AdjustmentBlock, correctionMode, 36);
CMHT_AT(AdjustmentBlock, colourMode, 40);
CMHT_AT(AdjustmentBlock, grayMode, 44);
CMHT_AT(AdjustmentBlock, reserved2, 48);
CMHT_AT(AdjustmentBlock, options, 64);
CMHT_STATIC_ASSERT(sizeof(AdjustmentBlock) == 72, AdjustmentBlock_size);

CMHT_AT(PrintParams, group, 0);
CMHT_AT(PrintParams, subgroup, 4);
CMHT_AT(PrintParams, pixelFormat, 8);
CMHT_AT(PrintParams, colourFlag, 12);
CMHT_AT(PrintParams, xResolution, 16);
CMHT_AT(PrintParams, yResolution, 20);
CMHT_AT(PrintParams, halftoneMode, 24);
CMHT_AT(PrintParams, pixelRepeat, 28);
CMHT_AT(PrintParams, reserved1, 32);
CMHT_AT(PrintParams, lineWidth, 36);
CMHT_AT(PrintParams, reserved2, 40);
CMHT_STATIC_ASSERT(sizeof(PrintParams) == 56, PrintParams_size);

CMHT_AT(LutRecord, reserved0, 0);
CMHT_AT(LutRecord, outputKind, 4);
CMHT_AT(LutRecord, channelCount, 8);
CMHT_AT(LutRecord, grayOverride, 12);
CMHT_AT(LutRecord, extraValues, 16);
CMHT_AT(LutRecord, densityLow, 32);
CMHT_AT(LutRecord, densityHigh, 36);
CMHT_AT(LutRecord, extraFactors, 40);
CMHT_AT(LutRecord, axisPoints, 52);
CMHT_AT(LutRecord, axisGrid, 68);
CMHT_AT(LutRecord, reserved1, 176);
CMHT_AT(LutRecord, grayRamp, 212);
CMHT_AT(LutRecord, reserved2, 468);
CMHT_AT(LutRecord, table, 472);
CMHT_AT(LutRecord, tableBlock, 480);
CMHT_AT(LutRecord, colourResource, 488);
CMHT_AT(LutRecord, halftoneResource, 492);
CMHT_AT(LutRecord, reserved3, 496);
CMHT_AT(LutRecord, selection, 512);
CMHT_AT(LutRecord, selectionBlock, 520);
CMHT_AT(LutRecord, reserved4, 528);
CMHT_AT(LutRecord, self, 536);
CMHT_STATIC_ASSERT(sizeof(LutRecord) == 544, LutRecord_size);

#undef CMHT_AT
#undef CMHT_STATIC_ASSERT

#endif /* CMHT_CMHT_H */
