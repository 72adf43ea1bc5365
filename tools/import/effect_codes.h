// libxmp's effect codes in struct xmp_event. Its header does not list them; these are
// the ones that its loaders give for the MOD, S3M and XM effects (found by loading
// modules that hold each effect once; tests/tools/import_effects_test.cpp keeps them
// honest). The first sixteen are ProTracker's numbers; 0x0E carries the extended
// commands in the parameter's upper four bits, S3M's S commands among them.
#pragma once

#include <cstdint>

namespace showtool::import::fx {

inline constexpr uint8_t kArpeggio = 0x00;
inline constexpr uint8_t kPortaUp = 0x01;
inline constexpr uint8_t kPortaDown = 0x02;
inline constexpr uint8_t kTonePorta = 0x03;
inline constexpr uint8_t kVibrato = 0x04;
inline constexpr uint8_t kTonePortaVolSlide = 0x05;
inline constexpr uint8_t kVibratoVolSlide = 0x06;
inline constexpr uint8_t kTremolo = 0x07;
inline constexpr uint8_t kPan = 0x08;
inline constexpr uint8_t kOffset = 0x09;
inline constexpr uint8_t kVolSlide = 0x0A;
inline constexpr uint8_t kJump = 0x0B;
inline constexpr uint8_t kVolume = 0x0C;
inline constexpr uint8_t kBreak = 0x0D;
inline constexpr uint8_t kExtended = 0x0E;
inline constexpr uint8_t kSpeed = 0x0F; // below 0x20 ticks a row, else BPM
inline constexpr uint8_t kGlobalVolume = 0x10;
inline constexpr uint8_t kGlobalVolSlide = 0x11;
inline constexpr uint8_t kKeyOff = 0x14;
inline constexpr uint8_t kEnvelopePosition = 0x15;
inline constexpr uint8_t kPanSlide = 0x19;
inline constexpr uint8_t kRetrigger = 0x1B;
inline constexpr uint8_t kTremor = 0x1D;
inline constexpr uint8_t kExtraFinePorta = 0x21; // XM X: 1x up, 2x down
inline constexpr uint8_t kPanbrello = 0x22;
inline constexpr uint8_t kS3mSpeed = 0xA3;
inline constexpr uint8_t kVolColumnSlide = 0xA4; // XM's volume column: x0 up, 0y down
inline constexpr uint8_t kS3mTempo = 0xAC;
inline constexpr uint8_t kS3mArpeggio = 0xB4;
inline constexpr uint8_t kVolColumnPanSlide = 0xB5;

// Extended commands: code 0x0E, parameter x << 4 | y.
inline constexpr uint8_t kFilter = 0x0;
inline constexpr uint8_t kFinePortaUp = 0x1;
inline constexpr uint8_t kFinePortaDown = 0x2;
inline constexpr uint8_t kGlissando = 0x3;
inline constexpr uint8_t kVibratoWave = 0x4;
inline constexpr uint8_t kFinetune = 0x5;
inline constexpr uint8_t kPatternLoop = 0x6;
inline constexpr uint8_t kTremoloWave = 0x7;
inline constexpr uint8_t kExtendedPan = 0x8;
inline constexpr uint8_t kRetrig = 0x9;
inline constexpr uint8_t kFineVolUp = 0xA;
inline constexpr uint8_t kFineVolDown = 0xB;
inline constexpr uint8_t kNoteCut = 0xC;
inline constexpr uint8_t kNoteDelay = 0xD;
inline constexpr uint8_t kPatternDelay = 0xE;
inline constexpr uint8_t kInvertLoop = 0xF;

} // namespace showtool::import::fx
