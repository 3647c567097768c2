[other]
File1=x
[PlayList]
file1 = "quoted.mp3"
File1=second.mp3
FILE2=café.mp3
NumberOfEntries=2000000000
