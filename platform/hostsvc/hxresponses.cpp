#include "platform/hostsvc/hxresponses.h"

#include "platform/hub/answer/hubanswer.h"
#include "platform/hub/client/hubclient.h"

#include <utility>

namespace hx
{

namespace
{

/* A parse of a large response after its cells were handed over runs its query again, since
 * the answer's bytes were not kept. The hub is read again: what the parse gives is the hub's
 * state at that moment, not at the first request. A request that fails makes the parse fail,
 * for want of memory or as an answer that cannot be had. */
hx::Status answerNotReadAgain(const hx::Status &request)
{
    if (request.code() == hub::kNoMemory)
        return hx::Status(hub::kAnswerNoMemory, "out of memory");
    return hx::Status(hub::kAnswerMalformed,
                      "the answer could not be read again: " + request.message());
}

hx::Status largeIntoArray(LargeResponse &large, int columns, int *rows, char ***values)
{
    if (large.cells) {
        const hx::Status status = large.cells->take(columns, rows, values);
        if (status.ok())
            large.cells.reset(); /* the caller's now, and no longer the session's */
        return status;
    }
    if (!rows || !values || columns < 1)
        return hub::parseAnswerIntoArray(std::string_view(), columns, rows, values);
    *rows = 0;
    *values = nullptr;
    hub::AnswerCells cells(columns);
    CellsIntake intake(cells);
    if (hx::Status status = session().hubClient().streamQuery(large.query, intake); !status.ok())
        return answerNotReadAgain(status);
    cells.finish();
    return cells.take(columns, rows, values);
}

/* The answer is kept for this one parse: cells are no help in finding one value. */
hx::Status largeChildValue(const LargeResponse &large, const char *element, const char *child,
                           char **value)
{
    if (!value || !element || !child)
        return hub::parseChildValue(std::string_view(), element, child, value);
    *value = nullptr;
    hub::ByteBuffer answer;
    if (hx::Status status = session().hubClient().query(large.query, answer); !status.ok())
        return answerNotReadAgain(status);
    return hub::parseChildValue(answer.view(), element, child, value);
}

} // namespace

const char *keepAnswer(Session &session, const char *query, AnswerIntake &intake)
{
    if (!intake.large())
        return session.keepResponse(std::move(intake.bytes()));
    return session.keepLargeResponse(std::move(intake.bytes()),
                                     LargeResponse{query, intake.finishCells()});
}

hx::Status parseResponseIntoArray(const char *response, int columns, int *rows, char ***values)
{
    if (!response)
        return hub::parseAnswerIntoArray(std::string_view(), columns, rows, values);
    if (LargeResponse *large = session().largeResponse(response))
        return largeIntoArray(*large, columns, rows, values);
    return hub::parseAnswerIntoArray(session().responseText(response), columns, rows, values);
}

hx::Status parseResponseChildValue(const char *response, const char *element, const char *child,
                                   char **value)
{
    if (!response)
        return hub::parseChildValue(std::string_view(), element, child, value);
    if (const LargeResponse *large = session().largeResponse(response))
        return largeChildValue(*large, element, child, value);
    return hub::parseChildValue(session().responseText(response), element, child, value);
}

} // namespace hx
