#include "app/ProviderPresets.h"

#include "smtp/SmtpText.h"

namespace app {

namespace {

// Every one of them wants an authorisation code or an app password rather
// than the web password, and offers SSL/TLS on 465 except Outlook, which
// takes only STARTTLS on 587.
constexpr ProviderPreset kPresets[] = {
    {"QQ邮箱", "smtp.qq.com", 465, campaign::Security::Ssl},
    {"163邮箱", "smtp.163.com", 465, campaign::Security::Ssl},
    {"126邮箱", "smtp.126.com", 465, campaign::Security::Ssl},
    {"阿里云邮箱", "smtp.aliyun.com", 465, campaign::Security::Ssl},
    {"腾讯企业邮", "smtp.exmail.qq.com", 465, campaign::Security::Ssl},
    {"Outlook", "smtp-mail.outlook.com", 587, campaign::Security::StartTls},
    {"Gmail", "smtp.gmail.com", 465, campaign::Security::Ssl},
};

}  // namespace

std::span<const ProviderPreset> ProviderPresets() { return kPresets; }

const ProviderPreset* FindProviderByHost(std::string_view host) {
  for (const ProviderPreset& preset : kPresets) {
    if (smtp::text::SameText(smtp::text::Trim(host), preset.host)) return &preset;
  }
  return nullptr;
}

}  // namespace app
