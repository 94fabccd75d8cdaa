// Constant tables of MPEG-1 (ISO 11172-3) and MPEG-2 low-sampling-rate
// (ISO 13818-3) Layer II decoding.
#pragma once

#include <cstdint>

// Sampling rate by rate index: sampling-frequency field + 4 for low rates.
extern const int32_t mpeg_sample_rates[8];

// Subband limit of each allocation table: 0-3 are ISO 11172-3 Tables
// 3-B.2a to 3-B.2d, 4 is ISO 13818-3 Table B.1.
extern const int32_t mpeg_sblimit_table[5];

// Joint-stereo bound by mode extension.
extern const int32_t mpeg_joint_bound_table[4];

// Allocation table of an ISO 11172-3 frame by [channels - 1][sampling
// frequency field][bitrate index]; MPEG_NO_TABLE where the combination is
// not allowed.
constexpr int32_t MPEG_NO_TABLE = -1;
extern const int32_t mpeg_table_select[2][4][16];

// Bits of the allocation code per table and subband (0 at and above sblimit).
extern const int32_t (&mpeg_nbal_table)[5][32];

// Quantisation class (row of mpeg_quant_classes) per table, subband and
// allocation code; code 0 selects row 0 (nothing allocated).
extern const int32_t (&mpeg_alloc_table)[5][32][17];

// One quantisation class of ISO 11172-3 Table 3-B.4.
struct mpeg_quant_class {
    int32_t levels;
    int32_t sample_bits;    // bits per sample, also the requantisation width
    int32_t codeword_bits;  // bits of one grouped codeword, else 3 x sample_bits
    bool grouped;           // three samples share one codeword
    double c;
    double d;
};
extern const mpeg_quant_class mpeg_quant_classes[18];

// Layer II scale factors (ISO 11172-3 Table 3-B.1); index 63 scales by 0.
extern const double mpeg_scale_factors[64];

// Synthesis window D[0..511] (ISO 11172-3 Table 3-B.3).
extern const double mpeg_synthesis_window[512];
