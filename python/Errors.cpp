/*
 * Carries failures of the hub link and the serial port into Python. A link failure is sorted into
 * a HubFailure kind and thrown; when an exception leaves a bound function, the registered
 * translator makes it an instance of the matching Python class. Those classes sit in one table
 * that registerErrors() fills, so it has to run before anything is raised or warned about.
 * Diagnostics that must not stop the caller go out as log entries or warnings.
 */
#include "python/Errors.h"

#include "link/Acknowledgement.h"
#include "link/SerialError.h"

namespace nuv::py {
namespace {

namespace pyb = pybind11;

// The exception classes, made once at import and kept for the interpreter's life.
struct ErrorTypes {
  // Base of the five exception classes below, so `except nuvhub.Error` catches them too.
  PyObject* error = nullptr;
  PyObject* noAnswer = nullptr;
  PyObject* refused = nullptr;
  PyObject* noDevice = nullptr;
  PyObject* port = nullptr;
  PyObject* guardTripped = nullptr;
  PyObject* outputsWarning = nullptr;
  PyObject* historyWarning = nullptr;
};
ErrorTypes types;

// The pointer is borrowed: the reference stays with `types`. Other, and a kind without a case of
// its own, gets the base class.
PyObject* typeOf(HubFailure::Kind kind) {
  switch (kind) {
    case HubFailure::Kind::NoAnswer:
      return types.noAnswer;
    case HubFailure::Kind::Refused:
      return types.refused;
    case HubFailure::Kind::NoDevice:
      return types.noDevice;
    case HubFailure::Kind::Port:
      return types.port;
    case HubFailure::Kind::GuardTripped:
      return types.guardTripped;
    case HubFailure::Kind::Other:
      break;
  }
  return types.error;
}

PyObject* newType(pyb::module_& module, const char* name, PyObject* base, const char* doc) {
  // Python wants the dotted form and splits it at the last dot: "nuvhub.Refused" gives the module
  // "nuvhub" and the class name "Refused".
  const std::string qualified = std::string("nuvhub.") + name;
  PyObject* type = PyErr_NewExceptionWithDoc(qualified.c_str(), doc, base, nullptr);
  if (type == nullptr) throw pyb::error_already_set();
  module.add_object(name, pyb::handle(type));  // the module's reference; `types` keeps ours
  return type;
}

// Throws nothing in C++ when it succeeds: it leaves the Python error set, which is what a pybind11
// translator must do before it returns.
void raise(const HubFailure& failure) {
  PyObject* type = typeOf(failure.kind());
  pyb::object instance = pyb::reinterpret_borrow<pyb::object>(type)(failure.what());
  // Both attributes are set even without a value, as None, so a script can read them on whatever
  // is raised here.
  instance.attr("hub") = failure.hub() ? pyb::object(pyb::int_(*failure.hub())) : pyb::none();
  instance.attr("code") = failure.code() ? pyb::object(pyb::int_(*failure.code())) : pyb::none();
  PyErr_SetObject(type, instance.ptr());
}

// An unexpected answer counts as Refused only when it brought a NACK code; without one it is
// Other, as is a cancelled call. For the other reasons the code plays no part.
HubFailure::Kind kindOf(LinkError::Reason reason, std::optional<int> nackCode) {
  switch (reason) {
    case LinkError::Reason::NoAnswer:
      return HubFailure::Kind::NoAnswer;
    case LinkError::Reason::SerialFault:
      return HubFailure::Kind::Port;
    case LinkError::Reason::NoDevice:
      return HubFailure::Kind::NoDevice;
    case LinkError::Reason::UnexpectedAnswer:
      return nackCode ? HubFailure::Kind::Refused : HubFailure::Kind::Other;
    case LinkError::Reason::Cancelled:
      break;
  }
  return HubFailure::Kind::Other;
}

}  // namespace

HubFailure failureOf(const LinkError& error, const NUVcomm& comm, std::optional<int> hub) {
  // lastOutcome() describes the latest exchange only, so this has to run before `comm` is used
  // again, or the code would belong to another request.
  const auto nackCode = error.reason() == LinkError::Reason::UnexpectedAnswer
                            ? comm.lastOutcome().nackCode
                            : std::nullopt;
  return HubFailure(kindOf(error.reason(), nackCode), error.what(), hub, nackCode);
}

void requireAcknowledged(const NUVcomm& comm, const std::string& request, std::uint8_t hub) {
  const auto failure = unacknowledged(comm.lastOutcome());
  if (!failure) return;
  throw HubFailure(kindOf(failure->reason, failure->nackCode), failure->about(request), hub,
                   failure->nackCode);
}

void registerErrors(pyb::module_& module) {
  // Made first, because the classes below take it as their base; a null base would make them plain
  // Exceptions.
  types.error = newType(module, "Error", PyExc_Exception,
                        "A hub or the serial port did not do what was asked. The text names the "
                        "hub and the request; .hub is the hub's address (None when no single hub "
                        "is concerned), .code the NACK code of a refusal (else None).");
  types.noAnswer = newType(module, "NoAnswer", types.error,
                           "The hub did not answer, after every retransmission (or only "
                           "corrupt bytes came back). Whether it carried the command out is "
                           "unknown.");
  types.refused = newType(module, "Refused", types.error,
                          "The hub refused the request with NACK; .code is the NACK code.");
  types.noDevice = newType(module, "NoDevice", types.error,
                           "The hub answered, but no I2C device acknowledged the transaction "
                           "at that address.");
  types.port = newType(module, "PortError", types.error,
                       "The serial port cannot be opened (the text says why and, for a "
                       "refused permission, how to get it), failed (the cable was pulled), "
                       "is closed, or is used by another Bus already.");
  types.guardTripped =
      newType(module, "GuardTripped", types.error,
              "The hub cut its motors and servos itself: its guard fired (bit 1 of its "
              "status) because it heard nothing for its keep-alive timeout, e.g. while it was "
              "silent or the script's process was stopped. Raised once, by the next call on "
              "that hub, which did not go out; the outputs are off and counted so. .hub is "
              "the hub's address.");
  types.outputsWarning = newType(module, "OutputsWarning", PyExc_RuntimeWarning,
                                 "Closing a Bus could not confirm that every motor and servo it "
                                 "enabled is disabled: the text names the hubs and why.");
  types.historyWarning =
      newType(module, "HistoryWarning", PyExc_RuntimeWarning,
              "A self-test's run was kept in no history database, or waits in the outbox for "
              "its server: the text says which run, where and why.");
  // An exception that matches none of the catches leaves the lambda again, and pybind11 hands it
  // to the next translator.
  pyb::register_exception_translator([](std::exception_ptr exception) {
    try {
      std::rethrow_exception(exception);
    } catch (const HubFailure& failure) {
      raise(failure);
    } catch (const LinkError& error) {
      // No `comm` is at hand here, so a refusal's code is unknown: an unexpected answer becomes a
      // plain Error, with .hub and .code None.
      raise(HubFailure(kindOf(error.reason(), std::nullopt), error.what()));
    } catch (const SerialError& error) {
      raise(HubFailure(HubFailure::Kind::Port, error.what()));
    }
  });
}

void logAt(const char* level, const std::string& text) {
  try {
    // `level` is used as the name of the logger's method. The text is an argument and not the
    // format, so a percent sign in it comes out unchanged.
    pyb::module_::import("logging").attr("getLogger")("nuvhub").attr(level)("%s", text);
  } catch (pyb::error_already_set& failure) {
    failure.discard_as_unraisable("logging a nuvhub diagnostic");
  }
}

void warnHistory(const std::string& text) {
  // A nonzero result means a Python exception is set, for instance by a filter that turns warnings
  // into errors. Printing it also clears it; left set, it would surface in some later, unrelated
  // call.
  if (PyErr_WarnEx(types.historyWarning, text.c_str(), 1) != 0) PyErr_WriteUnraisable(nullptr);
}

void warnOutputs(const std::string& text) {
  if (PyErr_WarnEx(types.outputsWarning, text.c_str(), 1) != 0) PyErr_WriteUnraisable(nullptr);
}

}  // namespace nuv::py
