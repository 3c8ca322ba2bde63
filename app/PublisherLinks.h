#pragma once

// The publisher's addresses and the banner texts, in one place. They are
// placeholders of our own (the example.com names are reserved for exactly
// this); a publisher puts its real addresses here.
namespace app::links {

// The site: opened by the banner, the About box and the link timer.
inline constexpr char kWebAddress[] = "http://www.example.com/";
// The site as the About box shows it: without its scheme.
inline constexpr char kWebAddressShown[] = "www.example.com";

inline constexpr char kContactAddress[] = "service@example.com";
// "mailto:" and the address, the form mail programs read (RFC 6068).
inline constexpr char kContactMailLink[] = "mailto:service@example.com";

// The banner: the online service's name, its tool tip, the promotional line.
inline constexpr char kServiceName[] = "群发在线服务";
inline constexpr char kServiceHint[] = "群发在线服务：网上代发大批量邮件，快捷省心。咨询电话：000-00000000";
inline constexpr char kPromoLine[] = "http://www.example.com/  群发在线服务，一次发送，万人收到！";

}  // namespace app::links
