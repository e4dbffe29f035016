# bash completion for hxhubd: its options (also as --option=value), hub files, the kinds of
# address --listen takes and the PEM files of the TLS options. packaging/completion/hxhubd.bash.

_hxhubd_options="--hub --listen --cert --key --client-ca --max-connections --max-body
--max-header --idle-timeout --read-timeout --write-timeout --max-peer-connections
--reserved-connections --max-handshakes --max-peer-handshakes --handshake-timeout
--drain-bytes --drain-timeout --max-replay-lag --ciphers --ciphersuites --no-metrics --check
--help -h --version"

_hxhubd()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} option=
    COMPREPLY=()
    if [[ $cur == --*=* ]]; then
        option=${cur%%=*}
        cur=${cur#*=}
    elif [[ $prev == -* ]]; then
        option=$prev
    fi
    case $option in
    --hub | --cert | --key | --client-ca)
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
        ;;
    --listen)
        compopt -o nospace 2>/dev/null
        COMPREPLY=($(compgen -W "unix: tls://" -- "$cur"))
        ;;
    --no-metrics | --check | --help | -h | --version | "")
        COMPREPLY=($(compgen -W "$_hxhubd_options" -- "$cur"))
        return
        ;;
    *)
        # A number, a time or a list of suites: nothing to offer.
        return
        ;;
    esac
    [[ ${COMP_WORDS[COMP_CWORD]} == --*=* ]] && COMPREPLY=("${COMPREPLY[@]/#/$option=}")
}
complete -F _hxhubd hxhubd
