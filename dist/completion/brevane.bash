# bash completion for brevane, brevane-cloud and brevane-zip

_brevane()
{
    local cur prev
    _init_completion || return
    case $prev in
        --home) _filedir -d; return ;;
        --idiom) COMPREPLY=($(compgen -W 'pad phone' -- "$cur")); return ;;
        --screenshot) _filedir png; return ;;
        --open) _filedir; return ;;
        --tab) COMPREPLY=($(compgen -W '0 1' -- "$cur")); return ;;
        --listen | --port) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--home --idiom --headless --listen --port --screenshot --tab --menu --open
            --version --help' -- "$cur"))
        return
    fi
    _filedir
}
complete -F _brevane brevane

_brevane_cloud()
{
    local cur prev words cword
    _init_completion || return
    case $prev in
        --home) _filedir -d; return ;;
        --server | --user) return ;;
    esac
    local i command=
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --home | --server | --user) ((i++)) ;;
            -*) ;;
            *) command=${words[i]}; break ;;
        esac
    done
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W '--home --server --user --password-stdin --help server list add add-size
            bulk-add change delete rename mkdir conflict versions evict download status signout signin rate
            container-add containers share open-share' -- "$cur"))
    fi
}
complete -F _brevane_cloud brevane-cloud

_brevane_zip()
{
    local cur prev words cword
    _init_completion || return
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W 'create extract list test --help' -- "$cur"))
        return
    fi
    case ${words[1]} in
        extract)
            if ((cword == 2)); then _filedir zip; else _filedir -d; fi ;;
        list | test) _filedir zip ;;
        *) _filedir ;;
    esac
}
complete -F _brevane_zip brevane-zip
