// Integer tetrahedral interpolation of the lookup table.
