#pragma once

namespace vesh::dsp {

// True when the CPU has AVX2 and FMA and the operating system saves the YMM
// state; decided once per process. Gates every *_avx2.cpp kernel of dsp/.
bool cpuSupportsFastConvolver();

}  // namespace vesh::dsp
