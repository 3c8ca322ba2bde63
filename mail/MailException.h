#pragma once
#include "platform/MailExceptionBase.h"

namespace mail {

using EMailExceptionBase = platform::EMailExceptionBase;
using EMailException = platform::EMailException;

}  // namespace mail
