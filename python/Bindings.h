#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace nuv::py {

// Each adds its part of the module.
void bindBus(pybind11::module_& module);
void bindHub(pybind11::module_& module);
void bindMotor(pybind11::module_& module);
void bindServo(pybind11::module_& module);
void bindPins(pybind11::module_& module);
void bindI2C(pybind11::module_& module);
void bindSimulator(pybind11::module_& module);

// A number argument within [min, max], or ValueError naming `what` ("motor channel").
inline int checkedRange(int value, int min, int max, const char* what) {
  if (value < min || value > max) {
    throw pybind11::value_error(std::string(what) + " " + std::to_string(value) + " is outside " +
                                std::to_string(min) + " to " + std::to_string(max));
  }
  return value;
}

}  // namespace nuv::py
