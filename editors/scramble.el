;;; scramble.el --- edit scrambled files (*.scr) as their plain text  -*- lexical-binding: t -*-

;; Copyright 2026 The scramble developers
;; License: MIT (Debian calls it Expat)

;;; Commentary:

;; A file name handler for names that end in ".scr": `find-file' shows
;; the plain text, and `save-buffer', `write-file' and `write-region'
;; write it scrambled, through the scramble and unscramble programs.  The
;; text goes to and from them through pipes, never a temporary file; a
;; buffer visiting a scrambled file has no auto-save file, and its backups
;; are copies of the scrambled file.  A save is written to a scrambled file
;; beside the old one, which replaces it only once scramble has succeeded.
;;
;; M-x scramble-region and M-x unscramble-region work on the region of any
;; buffer.  The mode of a buffer comes from its name without ".scr", so
;; notes.org.scr is in Org mode.
;;
;; (require 'scramble) turns it on; `scramble-mode' turns it off and on.

;;; Code:

(require 'subr-x)

(defgroup scramble nil
  "Scrambled files edited as their plain text."
  :group 'files)

(defcustom scramble-program "scramble"
  "The program that scrambles a text."
  :type 'string)

(defcustom unscramble-program "unscramble"
  "The program that turns a scrambled text back."
  :type 'string)

(defconst scramble-file-regexp "\\.[sS][cC][rR]\\'"
  "The names of scrambled files.")

(defun scramble--call (program args input)
  "Run PROGRAM with ARGS, INPUT (a unibyte string) on its standard input.
Its output as a unibyte string, through pipes both ways; an error
with what it said on standard error where it fails."
  (let* ((out (generate-new-buffer " *scramble-out*"))
         (err (generate-new-buffer " *scramble-err*"))
         (proc nil) (stderr nil))
    (unwind-protect
        (progn
          (dolist (b (list out err))
            (with-current-buffer b (set-buffer-multibyte nil)))
          (setq stderr (make-pipe-process :name "scramble stderr" :buffer err
                                          :coding 'binary :noquery t
                                          :sentinel #'ignore))
          (setq proc (make-process :name program :buffer out
                                   :command (cons program args)
                                   :connection-type 'pipe
                                   :coding 'binary :noquery t
                                   :sentinel #'ignore
                                   :stderr stderr))
          ;; A program that has ended (or never read) is judged by its
          ;; status below.
          (ignore-errors
            (when input
              (process-send-string proc input))
            (process-send-eof proc))
          (while (accept-process-output proc))
          (while (process-live-p proc)
            (accept-process-output proc 0.05))
          (while (process-live-p stderr)
            (accept-process-output stderr 0.05))
          (unless (and (eq (process-status proc) 'exit)
                       (zerop (process-exit-status proc)))
            (error "%s failed: %s" program
                   (with-current-buffer err
                     (let ((said (string-trim (buffer-string))))
                       (if (string-empty-p said)
                           (format "status %d" (process-exit-status proc))
                         said)))))
          (with-current-buffer out (buffer-string)))
      (when stderr
        (delete-process stderr))
      (kill-buffer out)
      (kill-buffer err))))

(defun scramble--real (operation &rest args)
  "Run OPERATION on ARGS without this handler."
  (let ((inhibit-file-name-handlers
         (cons 'scramble-file-handler
               (and (eq inhibit-file-name-operation operation)
                    inhibit-file-name-handlers)))
        (inhibit-file-name-operation operation))
    (apply operation args)))

(defun scramble--protect ()
  "Keep the plain text of this buffer off the disk: no auto-save file.
Its backups need nothing: they are the old scrambled file."
  (when (and buffer-auto-save-file-name
             (file-exists-p buffer-auto-save-file-name))
    (delete-file buffer-auto-save-file-name))
  (auto-save-mode -1)
  (setq-local auto-save-default nil))

(defun scramble--insert-file-contents (file &optional visit beg end replace)
  "`insert-file-contents' of the plain text of the scrambled FILE."
  (setq file (expand-file-name file))
  ;; `insert-file-contents-literally' and `find-file-literally' read the
  ;; scrambled bytes.
  (if (or (not (file-exists-p file)) (eq coding-system-for-read 'no-conversion))
      (scramble--real 'insert-file-contents file visit beg end replace)
    (let* ((plain (scramble--call unscramble-program (list "--" file) nil))
           (plain (substring plain (min (or beg 0) (length plain))
                             (and end (min end (length plain)))))
           (inhibit-read-only t)
           (start (point))
           (stop (make-marker)))
      (when visit
        (scramble--protect))
      (when replace
        (erase-buffer)
        (setq start (point)))
      (save-excursion
        (insert (if enable-multibyte-characters (string-to-multibyte plain) plain))
        (set-marker stop (point))
        (when enable-multibyte-characters
          (decode-coding-inserted-region start stop file visit)))
      (when visit
        (setq buffer-file-name file)
        (set-visited-file-modtime)
        (set-buffer-modified-p nil))
      (prog1 (list file (- stop start))
        (set-marker stop nil)))))

(defun scramble--coding (start end file)
  "The coding system for writing START to END to FILE, as `write-region' picks it."
  (or coding-system-for-write
      (and (stringp start) 'utf-8-unix)
      (let ((chosen (if (functionp select-safe-coding-system-function)
                        (funcall select-safe-coding-system-function
                                 (or start (point-min)) (or end (point-max))
                                 buffer-file-coding-system nil file)
                      buffer-file-coding-system)))
        (if (or (null chosen) (eq chosen t))
            buffer-file-coding-system
          ;; With the line ends of the buffer's, where it names none.
          (merge-coding-systems chosen buffer-file-coding-system)))
      'utf-8-unix))

(defun scramble--write-region (start end file &optional append visit lockname mustbenew)
  "`write-region' of START to END, scrambled, to FILE."
  (ignore lockname)
  (let* ((file (expand-file-name file))
         (target (file-truename file))
         (exists (file-exists-p target)))
    (when append
      (error "Cannot append to a scrambled file: %s" file))
    (when (and exists mustbenew
               (or (eq mustbenew 'excl)
                   (not (yes-or-no-p (format "File %s exists; overwrite? " file)))))
      (signal 'file-already-exists (list "File exists" file)))
    (let* ((coding (scramble--coding start end file))
           (text (cond ((stringp start) start)
                       ((null start) (save-restriction (widen) (buffer-string)))
                       (t (buffer-substring start end))))
           (bytes (encode-coding-string text coding t))
           (scrambled (scramble--call scramble-program nil bytes))
           (temp (make-temp-file (expand-file-name
                                  (concat "." (file-name-nondirectory target) ".")
                                  (file-name-directory target))
                                 nil ".tmp")))
      (condition-case failure
          (progn
            (let ((coding-system-for-write 'no-conversion))
              (scramble--real 'write-region scrambled nil temp nil 'quiet))
            (set-file-modes temp (if exists (file-modes target)
                                   (logand (default-file-modes) #o666)))
            (scramble--real 'rename-file temp target t))
        (error (ignore-errors (delete-file temp))
               (signal (car failure) (cdr failure))))
      ;; What the save takes for the buffer's coding system, after the
      ;; write of the scrambled bytes set it.
      (setq last-coding-system-used coding)
      (when (or (eq visit t) (stringp visit))
        (when (stringp visit)
          (setq buffer-file-name (expand-file-name visit)))
        (setq buffer-file-coding-system coding)
        (set-visited-file-modtime)
        (set-buffer-modified-p nil)
        (scramble--protect))
      (when (or (eq visit t) (null visit) (stringp visit))
        (message "Wrote %s (scrambled)" file))
      nil)))

;;;###autoload
(defun scramble-file-handler (operation &rest args)
  "The file name handler of scrambled files: OPERATION on ARGS."
  (pcase operation
    ('insert-file-contents (apply #'scramble--insert-file-contents args))
    ('write-region (apply #'scramble--write-region args))
    (_ (apply #'scramble--real operation args))))
(put 'scramble-file-handler 'operations '(insert-file-contents write-region))

(defun scramble--after-rename ()
  "A buffer that visits a scrambled file, or is given a scrambled name."
  (when (and buffer-file-name (string-match-p scramble-file-regexp buffer-file-name)
             scramble-mode)
    (scramble--protect)))

(defun scramble--region-bytes (start end)
  "The text from START to END as bytes: a character up to 255 and a raw
byte as that byte, any other in UTF-8."
  (mapconcat (lambda (c)
               (cond ((< c 256) (unibyte-string c))
                     ((>= c #x3fff80) (unibyte-string (- c #x3fff00)))
                     (t (encode-coding-string (string c) 'utf-8 t))))
             (buffer-substring-no-properties start end) ""))

;;;###autoload
(defun scramble-region (start end)
  "Replace the text from START to END with its scrambled form.
The scrambled bytes are shown as Latin-1 characters, which
`unscramble-region' takes back."
  (interactive "r")
  (let* ((coding (coding-system-change-eol-conversion
                  (if (memq (coding-system-base buffer-file-coding-system)
                            '(undecided prefer-utf-8))
                      'utf-8
                    buffer-file-coding-system)
                  'unix))
         (bytes (encode-coding-string (buffer-substring-no-properties start end) coding t))
         (scrambled (scramble--call scramble-program nil bytes)))
    (save-excursion
      (goto-char start)
      (delete-region start end)
      (insert (decode-coding-string scrambled 'iso-latin-1-unix t)))))

;;;###autoload
(defun unscramble-region (start end)
  "Replace the scrambled text from START to END with its plain text."
  (interactive "r")
  (let ((plain (scramble--call unscramble-program nil (scramble--region-bytes start end))))
    (save-excursion
      (goto-char start)
      (delete-region start end)
      (insert (decode-coding-string plain 'undecided t)))))

;;;###autoload
(define-minor-mode scramble-mode
  "Visit scrambled files (*.scr) as their plain text."
  :global t
  :init-value nil
  (setq file-name-handler-alist
        (delete (cons scramble-file-regexp #'scramble-file-handler) file-name-handler-alist))
  (setq auto-mode-alist (delete (list scramble-file-regexp nil 'scramble) auto-mode-alist))
  (remove-hook 'after-set-visited-file-name-hook #'scramble--after-rename)
  (remove-hook 'find-file-hook #'scramble--after-rename)
  (when scramble-mode
    (push (cons scramble-file-regexp #'scramble-file-handler) file-name-handler-alist)
    ;; The mode from the name without .scr.
    (push (list scramble-file-regexp nil 'scramble) auto-mode-alist)
    (add-hook 'after-set-visited-file-name-hook #'scramble--after-rename)
    ;; After the major mode, which resets the buffer's own settings.
    (add-hook 'find-file-hook #'scramble--after-rename)))

(scramble-mode 1)

(provide 'scramble)
;;; scramble.el ends here
