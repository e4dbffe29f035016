# bash completion for hxhub: its commands and each command's options, hub files, CSV files,
# login names to authorise, the users a hub lists to revoke and its systems to remove (read
# within a second). packaging/completion/hxhub.bash.

_hxhub_commands="create import authorize users revoke remove recover help"

_hxhub()
{
    local cur=${COMP_WORDS[COMP_CWORD]} i word command= operands=()
    COMPREPLY=()
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        [[ $word == -* ]] && continue
        if [[ -z $command ]]; then
            command=$word
        else
            operands+=("$word")
        fi
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help --version" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$_hxhub_commands" -- "$cur"))
        fi
        return
    fi

    if [[ $cur == -* ]]; then
        local options="--help -h"
        case $command in
        import) options+=" --check --progress --quiet" ;;
        authorize | revoke) options+=" --me" ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    local hub=${operands[0]-} program
    case $command in
    help)
        ((${#operands[@]} == 0)) &&
            COMPREPLY=($(compgen -W "${_hxhub_commands% help}" -- "$cur"))
        return
        ;;
    esac
    if [[ -z $hub ]]; then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$cur"))
        return
    fi
    case $command in
    import)
        if ((${#operands[@]} == 1)); then
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -f -- "$cur"))
        fi
        ;;
    authorize)
        COMPREPLY=($(compgen -u -- "$cur"))
        ;;
    revoke)
        program=$(command -v -- "${COMP_WORDS[0]}" 2>/dev/null) || return
        COMPREPLY=($(compgen -W "$(timeout 1 "$program" users "$hub" 2>/dev/null </dev/null)" \
            -- "$cur"))
        ;;
    remove)
        # The systems, as the hxcli beside this hxhub lists them (to a user the hub authorises).
        program=$(command -v -- "${COMP_WORDS[0]}" 2>/dev/null) || return
        program=${program%/*}/hxcli
        [[ -x $program ]] || return
        COMPREPLY=($(compgen -W "$(timeout 1 "$program" --hub "$hub" --output csv \
            --no-headers listsystems 2>/dev/null </dev/null | cut -d, -f1 | tr -d '\r"')" \
            -- "$cur"))
        ;;
    esac
}
complete -F _hxhub hxhub
