" Vim syntax file for VEMOLI lessons (.ZEL).
" Lines that begin with @ or . are commands, recognised by their first four characters
" in any letter case; every other line is text shown to the student.
if exists('b:current_syntax')
  finish
endif

syntax case ignore

" Inline codes stand in every line: the last answer, a character, an information field.
syntax match zelInlineCode /(\.\()\|chr\s*\d\+)\|inf\s\+\d\+)\)/

" The literal parameter keeps its case and is taken as written.
syntax region zelLiteral start=/(\*/ end=/\*)/ end=/$/ contained oneline contains=zelInlineCode

" Option words and keywords that commands look for anywhere in their line.
syntax keyword zelOption contained EXACT NOCASE NUMERIC DECIMAL LIST SOUNDEX FORCE AUTO
syntax keyword zelOption contained FINAL NOCOUNT ESCAPE NOESCAPE NOEDIT MENU GRADE SYSTEM
syntax keyword zelOption contained SCREEN SUMMARY RAND ALL BORDER CENTER SHADOW NOBOX NOCHOICE
syntax keyword zelOption contained CONDITIONAL RIGHT REV NOR
syntax match zelOption contained /\<\(FILE\|RADIUS\|COLOR\|START\|STOP\|ASPECT\|BOUND\|STEPX\|STEPY\|STEPS\|PAUSE\|PROG\|CENTER\|C\)=/
syntax match zelOption contained /\<\(GO\|SHELL\|ESCAPE\):/

" The label of a label line, and the label a jump, @IF, @GOBACK, Esc or GO: names.
syntax match zelLabel contained /:\zs[^ ,*)]\+/

syntax match zelCommandWord contained /^[@.]\S\{-}\ze\(\s\|:\|(\|$\)/
syntax match zelCommandLine /^[@.].*$/ contains=zelCommandWord,zelLiteral,zelOption,zelLabel,zelInlineCode

" Remarks.
syntax match zelComment /^\.rem.*$/

highlight default link zelComment Comment
highlight default link zelCommandWord Statement
highlight default link zelLabel Label
highlight default link zelInlineCode Special
highlight default link zelLiteral String
highlight default link zelOption Type

let b:current_syntax = 'zel'
