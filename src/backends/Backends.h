#pragma once

// The one place that picks the desktop backend the program runs on. Only this layer and the
// backends' own tests see a backend's headers; everything else talks to platform::Platform.

#include "platform/Platform.h"

#include <memory>
#include <string>

namespace skrivo::backends {

// The backend for this session, its choice and capabilities logged (category skrivo.backend).
// nullptr, with `error` set to one clear line, when there is no desktop to talk to.
std::unique_ptr<platform::Backend> OpenBackend(std::string& error);

} // namespace skrivo::backends
