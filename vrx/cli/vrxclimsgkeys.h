/*
 * The messages the module names, in one place. A message reference, left in the message
 * buffer for the host to show from the command's message file (hxolistsystemsErr.xml), is a
 * key of that file, "@" and a severity letter, then at most one parameter as
 * MsgText::addParam writes it ("006E@S@2@srvA@HP"). The module shows the nothing-found
 * messages itself, and the deployment family's messages come from the controller's file.
 */
#ifndef VRX_CLI_VRXCLIMSGKEYS_H
#define VRX_CLI_VRXCLIMSGKEYS_H

namespace vrxcli
{

/* The severity that a reference composed from a caller's key prefix carries. */
inline constexpr char kReferenceSeverity[] = "@S";

/* References without a parameter. kMsgFailure: a failed request, an answer that could not be
 * used, a text that did not fit, memory that ran out. */
inline constexpr char kMsgFailure[] = "099E@S";
inline constexpr char kMsgNotAuthorized[] = "001E@S";   /* the user may not use the hub */
inline constexpr char kMsgNodeWithServers[] = "003E@S"; /* -n and -s given together */
inline constexpr char kMsgHubUnreachable[] = "014E@C";  /* the hub cannot be reached */

/* References that take one parameter. */
inline constexpr char kMsgNoHostForNode[] = "004E@S";      /* the node */
inline constexpr char kMsgNoSuchSystem[] = "005E@S";       /* the managed system's name */
inline constexpr char kMsgServerNotConnected[] = "006E@S"; /* the server as typed */
inline constexpr char kMsgNoAgentOfProduct[] = "013E@S";   /* the product code */

/* The key of kMsgNoHostForNode, the prefix the node flow hands to
 * processGetNodeHostnameQuery, which adds kReferenceSeverity and the node. */
inline constexpr char kNoHostForNodeKey[] = "004E";

/* The nothing-found messages of a listing, shown by the module, and their file. */
inline constexpr char kNothingFoundFile[] = "hxolistsystemsErr.xml";
inline constexpr char kNothingFoundKey[] = "002I";            /* the product types asked for */
inline constexpr char kNothingFoundWithServersKey[] = "005I"; /* the types and the servers */

/* The deployment family's message file (displayDeploymentErrorMessage). */
inline constexpr char kControllerMessageFile[] = "vrx_ctrl_msg.xml";

} // namespace vrxcli

#endif /* VRX_CLI_VRXCLIMSGKEYS_H */
