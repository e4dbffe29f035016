#include "platform/host/hub/hubanswer.h"

#include "platform/host/hub/hubxml.h"

namespace hub {

AnswerWriter::AnswerWriter(std::string &out) : out_(out) { out_.clear(); }

void AnswerWriter::begin(const char *const *columnNames, std::size_t count)
{
    out_.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<answer>\n<columns>");
    for (std::size_t i = 0; i < count; ++i)
        out_.append("<name>").append(columnNames[i]).append("</name>");
    out_.append("</columns>\n");
}

void AnswerWriter::cell(const unsigned char *value, std::size_t length)
{
    out_.append("<c>");
    if (!appendEscapedText(out_, value, length)) {
        /* Not XML text: carry the bytes in hexadecimal instead. */
        static const char kDigits[] = "0123456789abcdef";
        out_.resize(out_.size() - 3);
        out_.append("<c enc=\"hex\">");
        for (std::size_t i = 0; i < length; ++i) {
            out_.push_back(kDigits[value[i] >> 4]);
            out_.push_back(kDigits[value[i] & 0x0F]);
        }
    }
    out_.append("</c>");
}

} // namespace hub
