#pragma once
#include <QString>
#include <stdexcept>

namespace cli {

// Why a run cannot start: what the user reads on stderr, Chinese with the
// English in brackets, before the program ends with status 2.
class StartError : public std::runtime_error {
 public:
  explicit StartError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString Message() const { return QString::fromStdString(what()); }
};

}  // namespace cli
