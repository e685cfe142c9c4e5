// SELECT in a comment is no SQL.
#include "common/prompts.hpp"
const char* q = "SELECT name FROM catalog";
