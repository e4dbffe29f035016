/* Whole files read and written in one call. */
#ifndef TESTS_SUPPORT_FILES_H
#define TESTS_SUPPORT_FILES_H

#include <string>

namespace hxtest
{

/* The whole content of a file, any bytes; "" when it cannot be read. */
std::string readFile(const std::string &path);
/* Replaces the file's content; fails the test when it cannot. */
void writeFile(const std::string &path, const std::string &content);
bool fileExists(const std::string &path);

} // namespace hxtest

#endif /* TESTS_SUPPORT_FILES_H */
