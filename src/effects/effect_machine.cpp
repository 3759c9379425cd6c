/*
 * Binds the effects to one Machine, which serves as both bus and quit request and must outlive the
 * view.
 */
#include "effects/effect_machine.h"

#include "machine/machine.h"

namespace td {

EffectMachine EffectsOn(Machine& machine) { return {machine, machine.keyboard, machine}; }

}  // namespace td
