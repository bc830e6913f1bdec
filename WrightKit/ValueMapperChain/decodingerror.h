#pragma once

// WrightKit reads stored JSON through Platform's one decoder; its code names the error, the
// result type and the readers as its own.
#include "Platform/decodingerror.h"

namespace WrightKit {
using Platform::Decoded;
using Platform::DecodingError;
namespace Json = Platform::Json;
} // namespace WrightKit
