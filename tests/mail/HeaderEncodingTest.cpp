#include <gtest/gtest.h>

#include "mail/HeaderEncoding.h"
