/*
 * The messages that stand in place of a table (vrxclimessages.cpp, with the exported message
 * wrappers).
 */
#ifndef VRX_CLI_VRXCLIMESSAGES_H
#define VRX_CLI_VRXCLIMESSAGES_H

namespace vrxcli
{

/* The work of displayNothingReturned: the nothing-found message naming the product types
 * and servers asked for, through displayTwoParamMessage or displayOneParamMessage, then the
 * message buffer emptied. Throws std::bad_alloc when the lists or the message's copies
 * cannot be made; then nothing is shown and the buffer keeps its text. */
void showNothingFound(char **msgBuf);

} // namespace vrxcli

#endif /* VRX_CLI_VRXCLIMESSAGES_H */
