#include "platform/hostsvc/hxresponses.h"

#include "platform/hub/answer/hubanswer.h"

#include <utility>

namespace hx
{

const char *keepAnswer(Session &session, AnswerIntake &intake)
{
    std::unique_ptr<hub::AnswerCells> cells = intake.finishCells();
    return session.keepResponse(std::move(intake.bytes()), std::move(cells));
}

hx::Status parseResponseIntoArray(const char *response, int columns, int *rows, char ***values)
{
    if (!response)
        return hub::parseAnswerIntoArray(std::string_view(), columns, rows, values);
    Session &current = session();
    if (std::unique_ptr<hub::AnswerCells> *cells = current.pendingCells(response)) {
        /* Taken once. Cells of another number of columns wait for a parse of theirs; cells
         * dropped for want of memory leave every parse to the text, which judges the same. */
        if (*cells && (*cells)->outOfMemory())
            cells->reset();
        if (*cells && rows && values && static_cast<int>((*cells)->columns()) == columns) {
            hx::Status status = (*cells)->take(columns, rows, values);
            cells->reset();
            return status;
        }
    }
    return hub::parseAnswerIntoArray(current.responseText(response), columns, rows, values);
}

hx::Status parseResponseChildValue(const char *response, const char *element, const char *child,
                                   char **value)
{
    if (!response)
        return hub::parseChildValue(std::string_view(), element, child, value);
    return hub::parseChildValue(session().responseText(response), element, child, value);
}

} // namespace hx
