var s: String; x: Variant;
begin
  try x := StrToInt('x'); except s := ExceptionMessage; end;
  try s[1] := 'y'; finally Inc(N0, 2); end;
  repeat Dec(N0) until (N0 < 3) or not (N0 in [4, 7..9]);
  while N0 > 0 do begin N0 := N0 - 1; if N0 mod 2 = 0 then continue; break; end;
  Result := StringReplace(s, 'x', #$41'''b', [rfReplaceAll, rfIgnoreCase]) + QuotedStr(Copy(s, 2, 3));
end.