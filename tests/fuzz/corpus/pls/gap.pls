[playlist]
NumberOfEntries=3
File1=http://127.0.0.1:8000/a
Title1=A
File2=b.mp3
File4=gap.mp3
Version=2
