// The nuvhub Python module.

#include <pybind11/pybind11.h>

#include "python/Bindings.h"
#include "python/Bus.h"
#include "python/EndingSignals.h"
#include "python/Errors.h"
#include "python/Interruption.h"
#include "version/Version.h"

PYBIND11_MODULE(nuvhub, module) {
  module.doc() =
      "nuvhub: drive and read NUV Corvane hubs from Python, on the same exchange engine, "
      "device model, sensor drivers, E-STOP and self-test as the console and nuvctl.\n\n"
      "    import nuvhub\n"
      "    with nuvhub.Bus() as bus:            # the first hub port, or Bus('/dev/...')\n"
      "        for found in bus.discover():\n"
      "            print(found.address, bus.hub(found.address).version())\n\n"
      "Leaving the with-block disables every motor and servo the script enabled. "
      "nuvhub.Simulator runs a simulated hub chain for trying scripts without a hub.";
  module.attr("__version__") = nuv::kVersion;
  nuv::py::Interruption::recordMainThread();
  nuv::py::registerErrors(module);
  nuv::py::bindEndingSignals(module);
  // Each class before the calls that return it, so that their signatures show its name.
  nuv::py::bindMotor(module);
  nuv::py::bindServo(module);
  nuv::py::bindPins(module);
  nuv::py::bindI2C(module);
  nuv::py::bindHub(module);
  nuv::py::bindSettings(module);  // adds to Hub
  nuv::py::bindBus(module);
  nuv::py::bindSimulator(module);
  // A script that exits without closing its Bus still gets its outputs switched off.
  pybind11::module_::import("atexit").attr("register")(
      pybind11::cpp_function(&nuv::py::closeEveryBus));
}
