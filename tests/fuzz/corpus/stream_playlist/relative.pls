[playlist]
NumberOfEntries=3
File1=../stream?station=Relative%20PLS
Title1=Relative PLS
File2=HTTPS://h.example/Loud
File3=/home/someone/music.mp3
