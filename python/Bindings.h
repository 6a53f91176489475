#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

namespace nuv::py {

// Each adds its part of the module.
void bindBus(pybind11::module_& module);
void bindHub(pybind11::module_& module);
void bindMotor(pybind11::module_& module);
void bindServo(pybind11::module_& module);
void bindPins(pybind11::module_& module);
void bindI2C(pybind11::module_& module);
// Adds the settings calls to Hub (bindHub first) and nuvhub.load_profile.
void bindSettings(pybind11::module_& module);
void bindSimulator(pybind11::module_& module);

// The items of an argument that takes several: any iterable (a list, a tuple, a range, a
// generator) but a text, whose characters are no items. TypeError naming `what` otherwise.
inline std::vector<pybind11::object> itemsOf(const pybind11::handle& value, const char* what) {
  if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()) ||
      !pybind11::isinstance<pybind11::iterable>(value)) {
    throw pybind11::type_error(std::string(what) + " must be an iterable of several, not " +
                               std::string(pybind11::str(value.get_type().attr("__name__"))));
  }
  std::vector<pybind11::object> items;
  for (const auto item : value)
    items.push_back(pybind11::reinterpret_borrow<pybind11::object>(item));
  return items;
}

// A whole-number argument as the script gave it, of any size: an int, or anything with
// __index__, never a float or a text (TypeError). Taken instead of a C++ int so that a number
// past the C++ range is out of range (ValueError), as any other number outside its range.
struct Integer {
  pybind11::int_ value;
};

// The number within [min, max], or ValueError naming `what` ("motor channel").
inline int checkedRange(const Integer& number, int min, int max, const char* what) {
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(number.value.ptr(), &overflow);
  if (overflow != 0 || value < min || value > max) {
    throw pybind11::value_error(std::string(what) + " " +
                                std::string(pybind11::repr(number.value)) + " is outside " +
                                std::to_string(min) + " to " + std::to_string(max));
  }
  return static_cast<int>(value);
}

}  // namespace nuv::py

namespace pybind11::detail {

template <>
struct type_caster<nuv::py::Integer> {
  PYBIND11_TYPE_CASTER(nuv::py::Integer, const_name("int"));

  bool load(handle source, bool /*convert*/) {
    if (!source || PyFloat_Check(source.ptr()) || PyIndex_Check(source.ptr()) == 0) return false;
    PyObject* index = PyNumber_Index(source.ptr());
    if (index == nullptr) {
      PyErr_Clear();
      return false;
    }
    value.value = reinterpret_steal<int_>(index);
    return true;
  }

  static handle cast(const nuv::py::Integer& number, return_value_policy /*policy*/,
                     handle /*parent*/) {
    return number.value.inc_ref();
  }
};

}  // namespace pybind11::detail
