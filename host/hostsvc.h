/*
 * Host services: the functions the command-line host gives every command module.
 *
 * The module leaves these undefined; they are resolved from the process that loads it.
 * Texts are NUL-terminated. Value arrays are row-major arrays of rows x columns pointers
 * to heap texts; every text and the array itself are released with free().
 */
#ifndef HOST_HOSTSVC_H
#define HOST_HOSTSVC_H

/* Capacity of the host's message buffer, terminating NUL included. */
#define HX_MSGBUF_SIZE 1048576

/* Request status: the hub cannot be reached (0x7C4C804E). */
#define HX_STATUS_HUB_UNREACHABLE 2085388366

#pragma GCC visibility push(default)

#ifdef __cplusplus
extern "C" {
#endif

/* Sends one query text to the hub. Status 0: *response designates the answer, owned by the
 * host until the command ends. Any other status: *response is not to be used. */
int issueSoapRequest(void *requestHandle, const char *query, int flags, char **response,
                     void *requestContext);

/* Parses an answer into a value array of *rowCount rows of `columns` texts. 0 on success. */
int parseSoapResponseIntoArray(const char *response, int *rowCount, int columns, char ***values);

/* Finds the first `child` inside the first `element` of the answer. 0 on success; *value is
 * always set: to a malloc'ed text, or to null when there is none. */
int parseChildValueFromSoapResponse(const char *element, const char *child, const char *response,
                                    char **value);

/* Prints a table: `columns` heading keys looked up in `resourceFile`, `rows` rows of values.
 * `withHeadings` 1 writes the heading line; `indent` blanks lead every line; `underline` 1
 * underlines the headings. 0 when the table was printed; both arrays stay the caller's. */
int outputResourceData(char ***headings, int columns, int withHeadings, int indent,
                       const char *resourceFile, char ***values, int underline, int rows);

/* Prints `rows` lines of `columns` texts of *values, joined by the first text of
 * *separators, each line indented by `indentLevel` steps; result informative only. */
int vOutputResourceData(char ***values, void *opaque, int rows, int columns, char ***separators,
                        int indentLevel);

/* Shows the catalogued message `key` of `file` with `count` parameter texts; `withKey` 1
 * leads it with the key, `endLine` 1 ends the line (0 leaves a prompt open). */
int displayMsg(const char *key, char **params, const char *file, int withKey, int count,
               int endLine);

/* Shows the catalogued message `key` of `file` with up to five parameters (null with 0). */
int displayCliXmlMsg(const char *key, char **params, const char *file, int count);

/* True when the user running the command may use the hub. */
bool getUserAuthorization(void);

/* The product whose standard affinity is the first 32 characters of `affinity`, as a
 * new[]-allocated text (released with delete[]), or null. */
char *getTwoDigitType(const char *affinity);

#ifdef __cplusplus
}
#endif

#pragma GCC visibility pop

#endif /* HOST_HOSTSVC_H */
