#pragma once
#include <string>

namespace recipients {

// The address dialog's result, process-wide: written when the dialog
// accepts its input, read by the command that opened it. Both start empty.
std::string& PubName();
std::string& PubEmail();

}  // namespace recipients
