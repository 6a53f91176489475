#pragma once

#include <pybind11/pybind11.h>

namespace nuv::py {

// Each adds its part of the module.
void bindBus(pybind11::module_& module);
void bindDevices(pybind11::module_& module);
void bindSimulator(pybind11::module_& module);

// A number argument within [min, max], or ValueError naming `what` ("motor channel").
int checkedRange(int value, int min, int max, const char* what);

}  // namespace nuv::py
