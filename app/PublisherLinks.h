#pragma once
#include "platform/BuildInfo.h"

// What the program says about itself, in one place: the title of every
// window and box, the banner, the About box and the usage page show these.
// There is no web site or mail address to send the user to: the help is
// built in.
namespace app::links {

inline constexpr char kProgramName[] = "邮件群发工具";
// The name with its version, as the banner and the About box show it.
inline constexpr char kNameAndVersion[] = "邮件群发工具 " BULKMAIL_VERSION;
// The licence, as packaging/copyright states it.
inline constexpr char kLicence[] = "专有软件，保留所有权利";
inline constexpr char kCopyright[] = "版权所有 © 2026 bulkmail 开发者";
// The link to the built-in usage page, in the banner and the About box.
inline constexpr char kUserGuideLink[] = "使用说明";

}  // namespace app::links
