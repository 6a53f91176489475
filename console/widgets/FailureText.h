#pragma once

#include <QString>

namespace nuv {
class LinkError;
}

namespace nuv::console {

// What a readout shows for a value that could not be read: why, in a few words.
QString failureText(const LinkError& failure);

}  // namespace nuv::console
