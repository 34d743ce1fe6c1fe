/*
 * The photo-like picture of the peer's speed benchmark and of the quality
 * measure's sheet: a gradient across rows of CMHT_PHOTO_WIDTH dots,
 * modulated by smooth scene content, soft blobs and fine grain;
 * deterministic, channel 0 (K) to 3. Plain C, so that the peer's program
 * (bench/peers/peer_dither.c) and cmht quality (inputs.cc) compute the
 * same values from the same lines.
 */
#ifndef CMHT_TOOLS_QUALITY_PHOTO_PICTURE_H
#define CMHT_TOOLS_QUALITY_PHOTO_PICTURE_H

#include <math.h>
#include <stdint.h>

/* An A4 row at 1440 dpi, a multiple of 8. */
#define CMHT_PHOTO_WIDTH 11904

static inline uint32_t cmht_photo_hash(uint32_t x, uint32_t y, uint32_t c) {
  uint32_t h =
      x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 1) * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

/* The value at (x, y) of channel c, 0 to 1: the gradient 0..1 left to
 * right, smooth low-frequency "scene" content, a few soft blobs, and grain
 * of +-0.03. */
static inline double cmht_photo_value(int x, int y, int c) {
  const double tau = 6.283185307179586;
  const double g = (double)x / (CMHT_PHOTO_WIDTH - 1);
  double p = 0.5;
  p += 0.22 * sin(tau * (x / 2300.0 + 0.13 * c)) *
       cos(tau * (y / 1700.0 + 0.29 * c));
  p += 0.12 * sin(tau * ((x + 0.6 * y) / 517.0 + c));
  for (int k = 0; k < 3; k++) {
    const double cx = CMHT_PHOTO_WIDTH * (0.2 + 0.3 * k) + 150.0 * c;
    const double cy = 600.0 + 500.0 * k;
    const double r2 =
        ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (700.0 * 700.0);
    p += (k == 1 ? -0.25 : 0.25) * exp(-r2);
  }
  p += ((cmht_photo_hash((uint32_t)x, (uint32_t)y, (uint32_t)c) & 0xffff) /
            65535.0 -
        0.5) *
       0.06;
  double v = g + 0.6 * (p - 0.5);
  if (v < 0) v = 0;
  if (v > 1) v = 1;
  return v;
}

/* The value as an 8-bit level, 0 to 255. */
static inline uint8_t cmht_photo_level(int x, int y, int c) {
  return (uint8_t)lround(cmht_photo_value(x, y, c) * 255.0);
}

#endif /* CMHT_TOOLS_QUALITY_PHOTO_PICTURE_H */
