/*
 * Turns an effect id into a new pedal object paired with its parameter table. A chain of exact
 * comparisons picks the pedal class, and one template builds the PedalEffect around it. The caller
 * owns the result, while the parameter tables are shared between effects of the same kind.
 */
#include "dsp/effects/make_pedal_effect.h"

#include "dsp/effects/effect_tables.h"
#include "dsp/pedals/delay_pedal.h"
#include "dsp/pedals/dyna_comp_pedal.h"
#include "dsp/pedals/electric_mistress_pedal.h"
#include "dsp/pedals/eq_param_table.h"
#include "dsp/pedals/eq_pedal.h"
#include "dsp/pedals/noise_gate_pedal.h"
#include "dsp/pedals/pedal_effect.h"
#include "dsp/pedals/phaser_pedal.h"
#include "dsp/reverb/hall_reverb_pedal.h"
#include "dsp/reverb/reverb_pedal.h"

namespace vesh::dsp {

namespace {

// The array size is lost when the table becomes a pointer, so count must be the constant that
// belongs to that table.
template <class T>
std::unique_ptr<Effect> make(const char* id, const char* name, const ParamInfo* table, int count) {
    return std::make_unique<PedalEffect<T>>(id, name, table, count);
}

}  // namespace

// The id is passed on as a literal rather than as id.data(), because a string_view need not end in
// a null character.
std::unique_ptr<Effect> makePedalEffect(std::string_view id) {
    if (id == "noise_gate") return make<detail::NoiseGatePedal>("noise_gate", "Noise Gate", kNoiseGateParams, kNoiseGateParamCount);
    if (id == "compressor") return make<DynaCompPedal>("compressor", "Compressor", kCompressorParams, kCompressorParamCount);
    if (id == "delay") return make<DelayPedal>("delay", "Delay", kDelayParams, kDelayParamCount);
    if (id == "spring_reverb")
        return make<ReverbPedal>("spring_reverb", "Spring Reverb", kSpringReverbParams, kSpringReverbParamCount);
    if (id == "hall_reverb") return make<HallReverbPedal>("hall_reverb", "Hall Reverb", kHallReverbParams, kHallReverbParamCount);
    if (id == "flanger") return make<ElectricMistressPedal>("flanger", "Flanger", kFlangerParams, kFlangerParamCount);
    if (id == "phaser") return make<PhaserPedal>("phaser", "Phaser", kPhaserParams, kPhaserParamCount);
    if (id == "eq") {
        // Every EQ effect points into the one table built on first use.
        const detail::EqParamTable& table = detail::eqParamTable();
        return make<detail::EqPedal<detail::kEqBands>>("eq", "Parametric EQ", table.params, detail::kEqParamCount);
    }
    return nullptr;
}

}  // namespace vesh::dsp
