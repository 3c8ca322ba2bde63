#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace campaign {

// The mark that ties an unsubscribe request to one address: it goes into
// the subject of the List-Unsubscribe mailto and after the unsubscribe web
// address, and comes back in the subject of the reader's mail ("Re:",
// "回复:" and forwarding leave it whole).
//
// Its form: "BM", the address's bytes in base32 (RFC 4648's alphabet,
// without padding), then 8 base32 characters of an HMAC-SHA256 of the
// address under a secret of this installation (the first 40 bits). Base32
// survives the case changes and the folding of subjects that some clients
// make; the address is inside, so no table of tokens has to be kept, and
// the HMAC makes a token nobody can forge for someone else's address: an
// unsubscribe sent in another's name would drop a stranger from the list.
//
// The secret is 32 random bytes in the file "unsubscribe.key" in the
// user's data folder (0600), made on first use. Copying the folder to
// another machine keeps old tokens valid.
std::string UnsubscribeToken(std::string_view address);

// The address of the token in the text (a token alone, or a subject that
// holds one); nothing when there is none or its HMAC does not match.
std::optional<std::string> AddressOfUnsubscribeToken(std::string_view token);

// The data folder's secret is replaced by this one while the object lives:
// for tests, which must not write into the user's folder.
class ScopedUnsubscribeSecret {
 public:
  explicit ScopedUnsubscribeSecret(std::string secret);
  ~ScopedUnsubscribeSecret();
  ScopedUnsubscribeSecret(const ScopedUnsubscribeSecret&) = delete;
  ScopedUnsubscribeSecret& operator=(const ScopedUnsubscribeSecret&) = delete;

 private:
  std::optional<std::string> previous_;
};

}  // namespace campaign
