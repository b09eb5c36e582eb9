#pragma once

// The presets store parameters by the parameter table's value laws.
#include "plugin/core/param_value_laws.h"
