" VEMOLI lessons: NAME.ZEL in any letter case.
autocmd BufRead,BufNewFile *.[zZ][eE][lL] setfiletype zel
