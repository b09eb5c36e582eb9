#pragma once

// Plain values to normalised values and back: the value laws of the
// parameter table, which the processor, the controller and the presets
// share. Plain values are clamped to their range first, normalised
// values to 0..1; a NaN counts as the bottom of its range.

namespace OlvarenVesh {

// 1/ln 400, 1/ln 25 and 1/ln 10 of the logarithmic laws.
inline constexpr double kInvLn400 = 0.16690410034766703;
inline constexpr double kInvLn25 = 0.31066746727980593;
inline constexpr double kInvLn10 = 0.43429448190325176;

double gainDbToNormalized(double db);          // -24..24 dB
double gainDbFromNormalized(double v);
double thresholdDbToNormalized(double db);     // -96..0 dB
double thresholdDbFromNormalized(double v);
double releaseMsToNormalized(double ms);       // 5..2000 ms, logarithmic
double releaseMsFromNormalized(double v);
double lowCutHzToNormalized(double hz);        // 20..500 Hz, logarithmic
double lowCutHzFromNormalized(double v);
double highCutHzToNormalized(double hz);       // 2000..20000 Hz, logarithmic
double highCutHzFromNormalized(double v);
double percentToNormalized(double percent);    // 0..100
double percentFromNormalized(double v);
double tenthsToNormalized(double x);           // 0..10
double tenthsFromNormalized(double v);
double linearToNormalized(double x, double lo, double hi);
double linearFromNormalized(double v, double lo, double hi);
// lo > 0.
double logToNormalized(double x, double lo, double hi);
double logFromNormalized(double v, double lo, double hi);

// Six decimals, half away from zero: every number a preset writer stores.
double round6(double x);

}  // namespace OlvarenVesh
